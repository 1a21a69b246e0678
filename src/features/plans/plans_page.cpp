/*
 * Lays out the student plans page and keeps the list, the editor area and the create button in
 * step. Clicks and searches go to the PlansController, whose signals come back to refresh the
 * model, the editor or the button. syncEditor() compares the id of the selected plan with that of
 * the open editor and then updates, replaces or removes the editor. What setInputs() stored is
 * handed to an editor and its archive card when they are made, and saved plans return to the
 * controller through applySavedPlan().
 */
#include "features/plans/plans_page.h"

#include "core/json/lenient.h"
#include "core/plans/plans_controller.h"
#include "features/plans/plan_archive_card.h"
#include "features/plans/plan_editor.h"
#include "features/plans/student_plan_list.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/glyph_icons.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace taliro::plans {

namespace {

// The editor's archive card: fed with the plan the editor holds (again whenever the server hands
// a new one), uploading through the editor's post, its replies going where the editor's own
// saves go.
QWidget* archiveCardFor(PlanEditor* editor, ui::ToastHost* toast,
                        std::shared_ptr<AttachmentPicker> picker)
{
    auto* card = new PlanArchiveCard(toast, std::move(picker), editor->archiveCardParent());
    editor->setProfileChips(card->selectionChips(editor->profileChipsParent()));
    // Reads the controller afresh on each run, so the card gets the current plan and draft. Any
    // profile status other than "formal" counts as trial and gives the card an empty subject id,
    // even if the draft holds one.
    const auto feed = [card, editor] {
        PlanEditorController* controller = editor->controller();
        const bool trial = controller->draft().profileStatus() != QLatin1String("formal");
        // A reply can arrive after the editor's controller is gone; the QPointer is null by then
        // and the reply is dropped.
        QPointer<PlanEditorController> target(controller);
        card->setInputs(PlanArchiveInputs{controller->plan(),
                                          trial ? QString() : controller->draft().subjectId(),
                                          editor->operations().post,
                                          [target](JsonObject plan) {
                                              if (target)
                                                  target->applyServerPlan(plan);
                                          },
                                          editor->operations().upload});
    };
    // planChanged tells only of later plans, so the first one is fed by hand.
    feed();
    // With the card as context the connection ends when the card is deleted, so feed never runs
    // with a dangling card.
    QObject::connect(editor->controller(), &PlanEditorController::planChanged, card, feed);
    return card;
}

// A 16 by 16 progress ring with a stroke of 2 (three quarters drawn).
QIcon progressRing()
{
    // 32 device pixels at a ratio of 2 make 16 logical ones. The pen is 2 wide and centred on the
    // edge of the 14 by 14 box that starts at 1, so the ring reaches from 0 to 16 and is not cut
    // off.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles count in sixteenths of a degree and a negative span runs clockwise: from 12 o'clock
    // (90) through 270 degrees to 9 o'clock.
    painter.drawArc(QRectF(1, 1, 14, 14), 90 * 16, -270 * 16);
    return QIcon(pixmap);
}

}  // namespace

PlansPage::PlansPage(ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_controller(new PlansController(this))
{
    setObjectName(QStringLiteral("plans-page"));
    // m_picker is read when a card is made, not here, so an editor opened after setInputs() gets
    // the picker handed in last.
    m_archiveCardFactory
        = [this, toast](PlanEditor* editor) { return archiveCardFor(editor, toast, m_picker); };
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(this);
    left->setFixedWidth(kListWidth);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("学生规划"), left);
    title->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.headline; font-weight: @weight.extraBold;")));
    header->addWidget(title, 1);
    m_createButton = new QPushButton(left);
    m_createButton->setObjectName(QStringLiteral("plans-create-trial"));
    m_createButton->setIconSize(QSize(18, 18));
    ui::setButtonKind(m_createButton, ui::ButtonKind::filled);
    ui::nameIconControl(m_createButton, QStringLiteral("新建体验课档案"));
    header->addWidget(m_createButton);
    column->addLayout(header);

    m_search = new QLineEdit(left);
    m_search->setObjectName(QStringLiteral("plans-search"));
    m_search->setPlaceholderText(QStringLiteral("搜索学生、年级、状态"));
    m_search->setAccessibleName(QStringLiteral("搜索学生、年级、状态"));
    QAction* searchIcon = m_search->addAction(
        ui::glyphIcon(ui::Glyph::search, ui::theme::color(ui::theme::kMutedText)),
        QLineEdit::LeadingPosition);
    searchIcon->setText(QStringLiteral("搜索"));
    column->addWidget(m_search);

    m_model = new StudentPlanListModel(m_controller, this);
    m_list = new ui::RowListView(left);
    m_list->setObjectName(QStringLiteral("plans-list"));
    m_list->setAccessibleName(QStringLiteral("学生档案"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new StudentPlanDelegate(m_list));
    // The view may measure one row and use its size for the others, which holds because
    // StudentPlanDelegate::sizeHint() ignores the index.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(m_list, 1);
    row->addWidget(left);

    auto* divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(
        QStringLiteral("background: %1;").arg(QLatin1String(ui::theme::kOutline)));
    ui::markDecorative(divider);
    row->addWidget(divider);

    m_editorArea = new QStackedWidget(this);
    m_empty = new QLabel(QStringLiteral("暂无学生档案"), m_editorArea);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
    m_editorArea->addWidget(m_empty);
    row->addWidget(m_editorArea, 1);

    connect(m_createButton, &QPushButton::clicked, this, &PlansPage::createTrialPlan);
    connect(m_search, &QLineEdit::textChanged, m_controller, &PlansController::setSearch);
    connect(m_list, &ui::RowListView::rowOpened, this, [this](const QModelIndex& index) {
        const QString id = m_model->planIdAt(index.row());
        m_controller->select(id);
    });
    connect(m_controller, &PlansController::shownChanged, m_model, &StudentPlanListModel::update);
    // The selected mark is part of what the model's data() answers, so the rows must be refreshed
    // even when the same plans stay shown.
    connect(m_controller, &PlansController::selectionChanged, this, [this] {
        m_model->update();
        syncEditor();
    });
    connect(m_controller, &PlansController::plansChanged, this, &PlansPage::syncEditor);
    connect(m_controller, &PlansController::busyChanged, this, &PlansPage::refreshBusy);
    connect(m_controller, &PlansController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // No busyChanged has arrived yet; this call gives the button its first icon and enabled state.
    refreshBusy();
}

void PlansPage::setInputs(PlansInputs inputs)
{
    // These members are set before the controller gets its inputs, because a signal it raises
    // there runs syncEditor() at once and a new editor takes its operations and picker from here.
    // post is copied, not moved, since the controller needs it too.
    m_operations.post = inputs.post;
    m_operations.put = std::move(inputs.put);
    m_operations.upload = std::move(inputs.upload);
    m_picker = std::move(inputs.picker);
    // The list's part.
    m_controller->setInputs(std::move(inputs));
}

PlanEditor* PlansPage::editor() const
{
    return m_editor;
}

void PlansPage::createTrialPlan()
{
    m_controller->createTrialPlan();
}

void PlansPage::refreshBusy()
{
    // Disabling the button keeps a second click from starting another plan meanwhile; a direct
    // call of createTrialPlan() is not held back here.
    const bool busy = m_controller->isBusy();
    m_createButton->setEnabled(!busy);
    m_createButton->setIcon(busy ? progressRing() : ui::glyphIcon(ui::Glyph::person, Qt::white));
}

void PlansPage::syncEditor()
{
    const JsonObject* plan = m_controller->selectedPlan();
    if (!plan) {
        // deleteLater() instead of delete, as this can run inside a call that began in the editor
        // itself, such as a save reply passing through applySavedPlan(). The pointer is cleared by
        // hand because a QPointer turns null only at the real deletion.
        if (m_editor)
            m_editor->deleteLater();
        m_editor = nullptr;
        m_editorArea->setCurrentWidget(m_empty);
        return;
    }
    const QString id = textValue(field(*plan, "id"));
    // The same id means new content for the open plan. Making a new editor here would throw away
    // unsaved typing.
    if (m_editor && m_editor->planId() == id) {
        m_editor->setPlan(*plan, m_controller->document());
        return;
    }
    // Must be asked before m_editor is pointed at the new editor. focusWidget() may be null, for
    // which isAncestorOf() answers false.
    const bool hadFocus = m_editor && m_editor->isAncestorOf(focusWidget());
    if (m_editor)
        m_editor->deleteLater();
    m_editor = new PlanEditor(*plan, m_controller->document(), m_operations, m_toast, m_editorArea);
    // The callback is kept by the editor's controller, so it checks that the page's controller
    // still exists when a reply comes.
    QPointer<PlansController> controller(m_controller);
    m_editor->controller()->setOnSaved([controller](const JsonObject& reply) {
        if (controller)
            controller->applySavedPlan(reply);
    });
    // setArchiveCardFactory() may have handed in an empty function; the editor then gets no second
    // card.
    if (m_archiveCardFactory)
        m_editor->setArchiveCard(m_archiveCardFactory(m_editor));
    m_editorArea->addWidget(m_editor);
    m_editorArea->setCurrentWidget(m_editor);
    if (hadFocus)
        m_editor->setFocus();
}

}  // namespace taliro::plans
