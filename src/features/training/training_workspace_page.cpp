/*
 * Shows the training records as a list, or a placeholder when there are none, and opens the
 * dialogs that create and edit them. State flows one way: the controller signals a change, render
 * copies its view into the widgets, and accepted dialogs call the controller instead of touching
 * the list. Permissions and the busy state decide which controls are offered, and are checked
 * again when a dialog is about to open. A newly started record is selected by id, which works only
 * once its row has reached the model.
 */
#include "features/training/training_workspace_page.h"

#include "features/training/training_dialogs.h"
#include "features/training/training_record_list.h"
#include "ui/layout/page_header.h"
#include "ui/button_kind.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace taliro::training {

TrainingWorkspacePage::TrainingWorkspacePage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_controller(new TrainingController(this))
{
    setObjectName(QStringLiteral("training-workspace"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_createButton = new QPushButton(QStringLiteral("开始培训"), this);
    m_createButton->setObjectName(QStringLiteral("training-create-button"));
    m_createButton->setIcon(ui::glyphIcon(ui::Glyph::person, Qt::white));
    ui::setButtonKind(m_createButton, ui::ButtonKind::filled);
    ui::addPageHeader(layout, QStringLiteral("教研培训考核"),
                      QStringLiteral("三天培训、笔试、试讲和入职状态使用服务器同一份记录。"),
                      m_createButton);

    m_body = new QStackedWidget(this);
    m_model = new TrainingRecordModel(this);
    m_list = new ui::RowListView(m_body);
    m_list->setObjectName(QStringLiteral("training-record-list"));
    m_list->setAccessibleName(QStringLiteral("培训记录"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate; the list passed as the parent is what
    // deletes it.
    m_list->setItemDelegate(new TrainingCardDelegate(m_list));
    // Uses the rectangle the delegate paints the pencil in, so the control's area and its picture
    // cannot drift apart.
    m_list->setControlGeometry(
        [](const QRect& row, int) { return TrainingCardDelegate::editRect(row); });
    m_list->setOpenableRole(TrainingRecordModel::EditableRole);
    // Holds because the delegate's size hint ignores the index; a height that varied by card would
    // break the layout.
    m_list->setUniformItemSizes(true);
    // The number of tiles per line depends on the width, so the rows have to be laid out again
    // when the list is resized.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 20px; }"));
    m_empty = new QLabel(QStringLiteral("暂无培训记录"), m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    // The order matters: render() selects the list as page 0 and the placeholder as page 1.
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    layout->addWidget(m_body, 1);

    connect(m_createButton, &QPushButton::clicked, this, &TrainingWorkspacePage::openCreate);
    connect(m_list, &ui::RowListView::rowOpened, this,
            [this](const QModelIndex& index) { openEdit(index.row()); });
    // Only a change brings new cards. A busy switch leaves the rows alone and just updates the
    // buttons and the edit flag.
    connect(m_controller, &TrainingController::changed, this, [this] { render(true); });
    connect(m_controller, &TrainingController::busyChanged, this, [this] { render(false); });
    connect(m_controller, &TrainingController::recordStarted, this,
            &TrainingWorkspacePage::showRecord);
    connect(m_controller, &TrainingController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // Sets button visibility and the placeholder before any signal has arrived.
    render(true);
}

void TrainingWorkspacePage::setInputs(TrainingInputs inputs)
{
    m_controller->setInputs(std::move(inputs));
}

void TrainingWorkspacePage::render(bool newCards)
{
    const TrainingView& view = m_controller->view();
    m_createButton->setVisible(view.canCreate);
    m_createButton->setEnabled(!m_controller->busy());
    // Editing is withdrawn from all cards while the controller is busy and comes back with the
    // next busyChanged or changed.
    const bool editable = view.canManage && !m_controller->busy();
    if (newCards)
        m_model->setCards(m_controller->takeCards(), editable);
    else
        m_model->setEditable(editable);
    // Decided after the model update, so the row count is the current one.
    m_body->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0);
}

void TrainingWorkspacePage::showRecord(const QString& id)
{
    // Rows arrive only through render(true), so an id announced before its card is in the model is
    // ignored here.
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
    // The keyboard goes with it, unless the user has gone elsewhere meanwhile.
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the page itself, hence the separate test. It is also false for
    // widgets in another window, so focus inside an open dialog is not taken away.
    if (isVisible() && (!focus || focus == this || isAncestorOf(focus)))
        m_list->setFocus(Qt::OtherFocusReason);
}

void TrainingWorkspacePage::openCreate()
{
    const TrainingView& view = m_controller->view();
    if (!view.canCreate || m_controller->busy())
        return;
    const WorkspaceDocument document = m_controller->document();
    // Before a document has loaded the dialog still opens, with an empty list of teachers.
    auto* dialog = new TrainingCreateDialog(document ? trainingUserChoices(*document)
                                                     : std::vector<TrainingChoice>(),
                                            view.subjects, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TrainingController> controller(m_controller);
    // The dialog is captured as a plain pointer because it is the sender and still exists while
    // accepted is delivered; deletion on close happens later. The controller is guarded, and the
    // connection itself ends with the page.
    connect(dialog, &QDialog::accepted, this, [dialog, controller] {
        if (controller)
            controller->create(dialog->userId(), dialog->subjectId());
    });
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

void TrainingWorkspacePage::openEdit(int row)
{
    const TrainingView& view = m_controller->view();
    const TrainingCard* card = m_model->cardAt(row);
    if (!view.canManage || m_controller->busy() || !card)
        return;
    // Copied because the card belongs to the model, and a refresh while the dialog is open may
    // replace it. The accepted handler then still names the right record even if the rows have
    // moved.
    const QString id = card->id;
    const JsonObject* record = m_controller->record(id);
    // The record may be gone although its card is still listed. The pointer is used only to fill
    // the dialog, which keeps no reference to it.
    if (!record)
        return;
    auto* dialog = new TrainingEditDialog(*record, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TrainingController> controller(m_controller);
    connect(dialog, &QDialog::accepted, this, [dialog, controller, id] {
        if (controller)
            controller->update(id, dialog->values(), dialog->hours());
    });
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

}  // namespace taliro::training
