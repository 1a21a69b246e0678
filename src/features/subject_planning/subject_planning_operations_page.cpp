/*
 * Shows one of two pages over the same controller type, chosen at construction: the resource
 * library with search, filter, upload and category management, or the supervision alerts with
 * three figures. The controller's signals drive the rendering, while list clicks and buttons open
 * dialogs that write through the controller only once accepted. Only the widgets of the chosen
 * view are built, so the render methods tell the views apart, by the controller's view or by a
 * null resource list. Both views use a two-page stack, with the list at 0 and the empty message at
 * 1.
 */
#include "features/subject_planning/subject_planning_operations_page.h"

#include "core/json/lenient.h"
#include "core/ports/attachment_picker.h"
#include "features/subject_planning/alert_card_delegate.h"
#include "features/subject_planning/alert_list_model.h"
#include "features/subject_planning/operations_dialogs.h"
#include "features/subject_planning/resource_list_model.h"
#include "features/subject_planning/resource_list_view.h"
#include "ui/accessibility.h"
#include "ui/button_kind.h"
#include "ui/card_frame.h"
#include "ui/dialog_dismissal.h"
#include "ui/glyph_icons.h"
#include "ui/layout/flow_row.h"
#include "ui/layout/page_header.h"
#include "ui/question_dialog.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include "ui/upload_progress_view.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

namespace {

QFrame* card(QWidget* parent, const QString& name)
{
    return ui::cardWidget(parent, name, 14);
}

// Only the wording differs between the callers; the button always reads "确认删除". Nothing is deleted
// here: the caller connects accepted to the deletion and opens the box.
ui::QuestionDialog* confirmation(QWidget* parent, const QString& title, const QString& text,
                                 const QString& key)
{
    return new ui::QuestionDialog(
        {.title = title, .text = text, .yesText = QStringLiteral("确认删除")}, key, parent);
}

}  // namespace

// The body is built before the signals are connected and before the first render, because the
// render methods use its widgets without checking each of them.
SubjectPlanningOperationsPage::SubjectPlanningOperationsPage(SubjectPlanningOperationsView view,
                                                             ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_toast(toast), m_controller(new OperationsController(view, this))
{
    const bool resources = view == SubjectPlanningOperationsView::resources;
    setObjectName(resources ? QStringLiteral("subject-planning-resources")
                            : QStringLiteral("subject-planning-supervision"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Stays null for the supervision view, whose header is then given no actions.
    QWidget* actions = nullptr;
    if (resources) {
        actions = new QWidget(this);
        auto* row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        m_categories
            = new QPushButton(ui::glyphIcon(ui::Glyph::label, ui::theme::color(ui::theme::kSeed)),
                              QStringLiteral("管理分类"), actions);
        m_categories->setObjectName(QStringLiteral("resource-category-button"));
        ui::setButtonKind(m_categories, ui::ButtonKind::outlined);
        m_upload = new QPushButton(ui::glyphIcon(ui::Glyph::upload, Qt::white),
                                   QStringLiteral("批量上传"), actions);
        m_upload->setObjectName(QStringLiteral("resource-upload-button"));
        ui::setButtonKind(m_upload, ui::ButtonKind::filled);
        row->addWidget(m_categories);
        row->addWidget(m_upload);
        connect(m_categories, &QPushButton::clicked, this,
                &SubjectPlanningOperationsPage::openCategories);
        // The returned task is dropped on purpose of the click: the coroutine goes on by itself
        // until the file choice is finished.
        connect(m_upload, &QPushButton::clicked, this, [this] { startUpload(); });
    }
    ui::addPageHeader(
        layout, resources ? QStringLiteral("资料库") : QStringLiteral("督学预警"),
        resources ? QStringLiteral("按学科管理资料；批量上传、修改和删除直接写入服务器资料库。")
                  : QStringLiteral("作业、反馈、服务进度和真题测试使用服务器规则统一计算。"),
        actions);

    auto* body = new QWidget(this);
    if (resources)
        buildResources(body);
    else
        buildSupervision(body);
    layout->addWidget(body, 1);

    // documentChanged covers figures, alerts, rights and subjects; listChanged covers the resource
    // rows alone.
    connect(m_controller, &OperationsController::documentChanged, this,
            &SubjectPlanningOperationsPage::renderDocument);
    connect(m_controller, &OperationsController::listChanged, this,
            &SubjectPlanningOperationsPage::renderList);
    connect(m_controller, &OperationsController::busyChanged, this,
            &SubjectPlanningOperationsPage::renderBusy);
    connect(m_controller, &OperationsController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // Shows the state before any inputs have come in. In the supervision view the last two calls
    // return at once.
    renderDocument();
    renderList();
    renderBusy();
}

// Builds the filter row, the upload progress and the list with its empty message. Filtering itself
// is the controller's work; the page shows the rows it lists.
void SubjectPlanningOperationsPage::buildResources(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(4);
    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(20, 0, 20, 0);
    filters->setSpacing(12);
    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("resource-search"));
    m_search->setPlaceholderText(QStringLiteral("搜索资料名称、分类或说明"));
    m_search->setAccessibleName(QStringLiteral("搜索资料名称、分类或说明"));
    m_search->addAction(ui::glyphIcon(ui::Glyph::search, ui::theme::color(ui::theme::kMutedText)),
                        QLineEdit::LeadingPosition);
    // The leading search icon is decoration.
    for (QToolButton* icon : m_search->findChildren<QToolButton*>()) {
        // Qt makes a tool button for the icon action. It is taken out of the tab order and hidden
        // from assistive technology, so the focus goes straight to the text field.
        icon->setFocusPolicy(Qt::NoFocus);
        ui::markDecorative(icon);
    }
    filters->addWidget(m_search, 1);
    auto* subjectLabel = new QLabel(QStringLiteral("学科"), body);
    m_subject = new QComboBox(body);
    m_subject->setObjectName(QStringLiteral("resource-subject-filter"));
    m_subject->setFixedWidth(kSubjectWidth);
    ui::labelField(subjectLabel, m_subject);
    filters->addWidget(subjectLabel);
    filters->addWidget(m_subject);
    column->addLayout(filters);
    // The batch going up now.
    auto* upload = new ui::UploadProgressView(body);
    upload->setObjectName(QStringLiteral("resource-upload-progress"));
    // Attached once; the view follows the controller's progress object without help from the
    // render methods.
    upload->setProgress(m_controller->uploadProgress());
    auto* uploadRow = new QHBoxLayout;
    uploadRow->setContentsMargins(20, 8, 20, 4);
    uploadRow->addWidget(upload);
    column->addLayout(uploadRow);

    m_body = new QStackedWidget(body);
    m_resources = new ResourceListView(m_body);
    m_resources->setObjectName(QStringLiteral("resource-list"));
    m_resources->setAccessibleName(QStringLiteral("资料库"));
    m_empty = new QLabel(QStringLiteral("没有匹配的资料"), m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
    // The list has to be page 0 and the message page 1, since renderList() and emptyText() go by
    // these numbers.
    m_body->addWidget(m_resources);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    connect(m_search, &QLineEdit::textChanged, m_controller, &OperationsController::setSearch);
    // activated comes from a user's choice and not from setCurrentIndex(), so renderDocument() can
    // set the index without changing the filter. The item's data holds the subject id, which is
    // empty for "全部学科".
    connect(m_subject, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_controller->setSubjectFilter(m_subject->itemData(index).toString());
    });
    // The signals carry a row number, which openEdit() and confirmDelete() resolve against the
    // controller's listed rows straight away.
    connect(m_resources, &ResourceListView::editRequested, this,
            &SubjectPlanningOperationsPage::openEdit);
    connect(m_resources, &ResourceListView::deleteRequested, this,
            &SubjectPlanningOperationsPage::confirmDelete);
}

// Builds three metric cards in a wrapping row and the alert list below. The figures are filled in
// later by renderDocument().
void SubjectPlanningOperationsPage::buildSupervision(QWidget* body)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(16);
    auto* metrics = new QWidget(body);
    auto* flow = new ui::FlowRow(12, metrics);
    flow->setContentsMargins(0, 0, 0, 0);
    // The order is shared with the glyphs below and with the values in renderDocument(): all,
    // high, students. A change in one place needs the same change in the others.
    m_metricLabels
        = {QStringLiteral("全部预警"), QStringLiteral("高优先级"), QStringLiteral("关联学生")};
    const ui::Glyph glyphs[3] = {ui::Glyph::warning, ui::Glyph::flag, ui::Glyph::people};
    for (int i = 0; i < 3; ++i) {
        QFrame* frame = card(metrics, QStringLiteral("supervision-metric"));
        frame->setFixedWidth(kMetricWidth);
        auto* box = new QVBoxLayout(frame);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(6);
        auto* icon = new QLabel(frame);
        icon->setPixmap(
            ui::glyphIcon(glyphs[i], ui::theme::color(ui::theme::kSeed)).pixmap(24, 24));
        icon->setStyleSheet(QStringLiteral("border: none;"));
        ui::markDecorative(icon);
        auto* label = new QLabel(m_metricLabels[i], frame);
        label->setStyleSheet(QStringLiteral("border: none;"));
        auto* value = new QLabel(frame);
        value->setStyleSheet(ui::theme::sheet(QStringLiteral(
            "border: none; font-size: @size.monogram; font-weight: @weight.black;")));
        // Shows zero until the first render supplies the count.
        ui::showLabelledValue(value, m_metricLabels[i], QStringLiteral("0"));
        box->addWidget(icon);
        box->addWidget(label);
        box->addWidget(value);
        flow->addWidget(frame);
        // Appended in loop order, so position i belongs to label i; renderDocument() and
        // metricTexts() pair them that way.
        m_metricValues.push_back(value);
    }
    column->addWidget(metrics);

    m_body = new QStackedWidget(body);
    m_alertModel = new AlertListModel(this);
    m_alerts = new ui::RowListView(m_body);
    m_alerts->setObjectName(QStringLiteral("supervision-alert-list"));
    m_alerts->setAccessibleName(QStringLiteral("督学预警"));
    m_alerts->setModel(m_alertModel);
    m_alerts->setItemDelegate(new AlertCardDelegate(m_alerts));
    m_alerts->setOpenableRole(AlertListModel::NeverOpensRole);
    // Lets the view measure one row and use its size for the others, which holds only as long as
    // the delegate gives each card the same size.
    m_alerts->setUniformItemSizes(true);
    // Lays the cards out again when the view is resized, so they follow its width.
    m_alerts->setResizeMode(QListView::Adjust);
    m_alerts->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_alerts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_alerts->setFrameShape(QFrame::NoFrame);
    m_alerts->setSelectionMode(QAbstractItemView::NoSelection);
    m_alerts->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));

    // The stack stretches its pages, so the card sits in a holder with a stretch below it and
    // keeps its own height at the top.
    auto* emptyHolder = new QWidget(m_body);
    auto* emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    QFrame* emptyCard = card(emptyHolder, QStringLiteral("supervision-empty"));
    auto* emptyCardLayout = new QVBoxLayout(emptyCard);
    emptyCardLayout->setContentsMargins(28, 28, 28, 28);
    m_empty = new QLabel(QStringLiteral("当前没有需要督学介入的事项"), emptyCard);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("border: none;"));
    emptyCardLayout->addWidget(m_empty);
    emptyLayout->addWidget(emptyCard);
    emptyLayout->addStretch(1);
    m_body->addWidget(m_alerts);
    // Page 1 is the holder and not the label; m_empty points to the text inside it.
    m_body->addWidget(emptyHolder);
    column->addWidget(m_body, 1);
}

void SubjectPlanningOperationsPage::setInputs(SubjectPlanningOperationsInputs inputs)
{
    // Only future uploads see the new picker: startUpload() keeps its own reference to the one it
    // began with.
    m_picker = std::move(inputs.picker);
    // The controller's part.
    m_controller->setInputs(std::move(inputs));
}

// For supervision it fills the figures and the alerts and returns, since the widgets used further
// down exist only in the resource view. For resources it updates the rights and the subject
// choices; the rows are left to renderList().
void SubjectPlanningOperationsPage::renderDocument()
{
    if (m_controller->view() == SubjectPlanningOperationsView::supervision) {
        const SupervisionCounts& counts = m_controller->counts();
        // In the order of m_metricLabels.
        const int values[3] = {counts.all, counts.high, counts.students};
        for (int i = 0; i < 3; ++i)
            ui::showLabelledValue(m_metricValues[i], m_metricLabels[i], QString::number(values[i]));
        m_alertModel->setCards(m_controller->alerts());
        m_body->setCurrentIndex(m_controller->alerts().empty() ? 1 : 0);
        return;
    }
    const bool manage = m_controller->canManage();
    // Without the right to manage, both buttons disappear; renderBusy() merely disables them while
    // work is running.
    m_upload->setVisible(manage);
    m_categories->setVisible(manage);
    // The subject choices, keeping the chosen one.
    std::vector<std::pair<QString, QString>> wanted{{QStringLiteral("全部学科"), QString()}};
    for (const SubjectChoice& subject : m_controller->subjects())
        wanted.emplace_back(subject.label, subject.id);
    // The counts are compared first, so the loop cannot read past the end of wanted. With two
    // subjects wanted has three entries; a box that is still empty differs at once and the loop is
    // skipped. When nothing changed, the box is left untouched.
    bool same = m_subject->count() == int(wanted.size());
    for (int i = 0; same && i < m_subject->count(); ++i)
        same = m_subject->itemText(i) == wanted[i].first
            && m_subject->itemData(i).toString() == wanted[i].second;
    if (!same) {
        // clear() and addItem() move the current index while the box is half filled, and the
        // blocker keeps those steps silent. It ends with this block, before the index is set
        // below.
        const QSignalBlocker block(m_subject);
        m_subject->clear();
        for (const auto& [label, id] : wanted)
            m_subject->addItem(label, id);
    }
    const QString filter = m_controller->subjectFilter();
    // An empty filter is the first entry, "全部学科". For a subject that is not among the choices
    // findData() gives -1, and the box then shows no choice.
    m_subject->setCurrentIndex(filter.isEmpty() ? 0 : m_subject->findData(filter));
    // The right to manage may have changed with the document, and renderBusy() is what passes it
    // to the cards.
    renderBusy();
}

void SubjectPlanningOperationsPage::renderList()
{
    // Null in the supervision view, which has no resource rows.
    if (!m_resources)
        return;
    m_resources->resourceModel()->setRows(m_controller->listedRows());
    m_body->setCurrentIndex(m_controller->listedRows().empty() ? 1 : 0);
}

void SubjectPlanningOperationsPage::renderBusy()
{
    if (!m_resources)
        return;
    const bool idle = !m_controller->busy();
    m_upload->setEnabled(idle);
    m_categories->setEnabled(idle);
    // The cards get both facts separately: whether managing is allowed at all, and whether the
    // actions can be used now.
    m_resources->resourceModel()->setActions(m_controller->canManage(), idle);
}

QStringList SubjectPlanningOperationsPage::metricTexts() const
{
    // Joins each label and its shown value with a bar, such as "高优先级|2" when the value label reads
    // 2.
    QStringList texts;
    for (size_t i = 0; i < m_metricValues.size(); ++i)
        texts << m_metricLabels[int(i)] + u'|' + m_metricValues[i]->text();
    return texts;
}

// Gives the message only while its page is the current one, and an empty string while the list is
// shown.
QString SubjectPlanningOperationsPage::emptyText() const
{
    return m_body->currentIndex() == 1 ? m_empty->text() : QString();
}

void SubjectPlanningOperationsPage::openDialog(QDialog* dialog)
{
    // Deletion on close is deferred to the event loop, so the accepted handlers can still read
    // payload() or name() from the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui::openDismissibleDialog(dialog);
    Q_EMIT dialogOpened(dialog);
}

// Runs in two halves around the file choice. Rights, busy state and picker are checked before the
// wait; afterwards the page itself may be gone, so it is tested before any member is used.
QCoro::Task<void> SubjectPlanningOperationsPage::startUpload()
{
    if (!m_controller->canManage() || m_controller->busy() || !m_controller->mayUpload())
        co_return;
    // Held for the dialog: a feed meanwhile may hand the page another one.
    const std::shared_ptr<AttachmentPicker> picker = m_picker;
    if (!picker)
        co_return;
    // The coroutine is not tied to the page's lifetime, and this pointer turns null if the page is
    // destroyed during the wait.
    QPointer<SubjectPlanningOperationsPage> self(this);
    AttachmentPickOptions options;
    options.dialogTitle = QStringLiteral("批量选择资料文件");
    QList<PickedAttachment> files;
    try {
        files = co_await picker->pickFiles(options);
    } catch (...) {
        // A failed choice counts as a cancelled one: the empty list ends the upload below without
        // a message.
        files.clear();
    }
    // The page is tested first, because the next call needs it.
    if (!self || files.isEmpty())
        co_return;
    showBatchDialog(std::move(files));
}

// The same list goes to the dialog and into the handler, so the payload filled in there is sent
// with exactly the files it was made for.
void SubjectPlanningOperationsPage::showBatchDialog(QList<PickedAttachment> files)
{
    auto* dialog = new ResourceBatchDialog(m_controller->subjects(), files,
                                           m_controller->categories(), this);
    QPointer<OperationsController> controller(m_controller);
    // The bare dialog pointer is sound in this handler, as the dialog is the sender and still
    // exists while its signal is delivered.
    connect(dialog, &QDialog::accepted, this, [dialog, controller, files] {
        if (controller)
            controller->uploadResources(files, dialog->payload());
    });
    openDialog(dialog);
}

void SubjectPlanningOperationsPage::openEdit(int row)
{
    // Null when the row no longer names a listed resource, in which case nothing opens. The right
    // to manage and the busy state are checked here as well, since the click may come from a card
    // drawn earlier.
    const JsonObject* resource = m_controller->listedResource(row);
    if (!resource || !m_controller->canManage() || m_controller->busy())
        return;
    auto* dialog = new ResourceEditDialog(*resource, m_controller->categories(), this);
    // Copied now, because a row is only a position: if a new list arrives while the dialog is
    // open, row 3 may be another resource, whereas the id still names the one being edited.
    const QString id = textValue(field(*resource, "id"));
    QPointer<OperationsController> controller(m_controller);
    connect(dialog, &QDialog::accepted, this, [dialog, controller, id] {
        if (controller)
            controller->editResource(id, dialog->payload());
    });
    openDialog(dialog);
}

void SubjectPlanningOperationsPage::confirmDelete(int row)
{
    const JsonObject* resource = m_controller->listedResource(row);
    if (!resource || !m_controller->canManage() || m_controller->busy())
        return;
    // The id is fixed together with the title quoted in the question, so what is deleted is what
    // the user was asked about, even if the rows change meanwhile.
    const QString id = textValue(field(*resource, "id"));
    ui::QuestionDialog* box
        = confirmation(this, QStringLiteral("删除资料"),
                       QStringLiteral("确认删除“") + textValue(field(*resource, "title"))
                           + QStringLiteral("”？已推送到学生的关联也会移除。"),
                       QStringLiteral("resource-delete-confirm"));
    QPointer<OperationsController> controller(m_controller);
    // Only accepting leads to the deletion; closing or declining the box leaves the resource as it
    // is.
    connect(box, &QDialog::accepted, this, [controller, id] {
        if (controller)
            controller->deleteResource(id);
    });
    openDialog(box);
}

void SubjectPlanningOperationsPage::openCategories()
{
    if (!m_controller->canManage() || m_controller->busy())
        return;
    auto* dialog = new CategoryListDialog(m_controller->categories(), this);
    // Queued, so the next dialog opens from the event loop after the list dialog has finished the
    // handler that sent the request, and not from inside it. The name travels as a copy in the
    // queued call.
    connect(dialog, &CategoryListDialog::addRequested, this,
            &SubjectPlanningOperationsPage::openAddCategory, Qt::QueuedConnection);
    connect(dialog, &CategoryListDialog::renameRequested, this,
            &SubjectPlanningOperationsPage::openRenameCategory, Qt::QueuedConnection);
    connect(dialog, &CategoryListDialog::deleteRequested, this,
            &SubjectPlanningOperationsPage::confirmDeleteCategory, Qt::QueuedConnection);
    openDialog(dialog);
}

void SubjectPlanningOperationsPage::openAddCategory()
{
    // Starts with an empty name; openRenameCategory() uses the same dialog with the present one.
    auto* dialog = new CategoryNameDialog(QStringLiteral("新增资料分类"), QString(), this);
    QPointer<OperationsController> controller(m_controller);
    connect(dialog, &QDialog::accepted, this, [dialog, controller] {
        if (controller)
            controller->addCategory(dialog->name());
    });
    openDialog(dialog);
}

void SubjectPlanningOperationsPage::openRenameCategory(const QString& name)
{
    auto* dialog = new CategoryNameDialog(QStringLiteral("重命名资料分类"), name, this);
    QPointer<OperationsController> controller(m_controller);
    // The captured name identifies the category, while dialog->name() is read on accepting and
    // gives the new one. Both are needed, as categories are addressed by name here and have no
    // separate id.
    connect(dialog, &QDialog::accepted, this, [dialog, controller, name] {
        if (controller)
            controller->renameCategory(name, dialog->name());
    });
    openDialog(dialog);
}

// The restriction in the question is information for the user; this method does not look up
// whether the category is in use and passes the name on once confirmed.
void SubjectPlanningOperationsPage::confirmDeleteCategory(const QString& name)
{
    ui::QuestionDialog* box
        = confirmation(this, QStringLiteral("删除资料分类"),
                       QStringLiteral("确认删除“") + name
                           + QStringLiteral("”？正在被资料或岗位使用的分类不能删除。"),
                       QStringLiteral("resource-category-delete-confirm"));
    QPointer<OperationsController> controller(m_controller);
    connect(box, &QDialog::accepted, this, [controller, name] {
        if (controller)
            controller->deleteCategory(name);
    });
    openDialog(box);
}

}  // namespace taliro::subject_planning
