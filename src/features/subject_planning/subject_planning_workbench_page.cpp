/*
 * Shows the students' plans as a list beside a detail column whose sections depend on the view:
 * overview, progress or delivery. The constructor builds the widgets once; afterwards the
 * controller's snapshot, selection and busy signals all lead to render(), which reads the current
 * snapshot and refills the same widgets. Buttons in the rows come back with an id, the matching
 * open method looks the record up again and opens a dialog, and the dialog's result goes to the
 * controller as a write. Payment cards are the exception to refilling: they are rebuilt when the
 * document or the image origin changes, and their pictures update separately.
 */
#include "features/subject_planning/subject_planning_workbench_page.h"

#include "core/clock.h"
#include "core/json/lenient.h"

#include "features/subject_planning/lesson_schedule_dialog.h"
#include "features/subject_planning/line_list_model.h"
#include "features/subject_planning/line_list_view.h"
#include "features/subject_planning/order_schedule_dialog.h"
#include "features/subject_planning/payment_batch_dialog.h"
#include "features/subject_planning/payment_qr_images.h"
#include "features/subject_planning/plan_list_model.h"
#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/choice_list_view.h"
#include "ui/dialog_fit.h"
#include "ui/glyph_icons.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"
#include "ui/toast.h"

#include "ui/upload_progress_view.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

namespace {

// WrapGrid uses this both as the grid spacing and in its column arithmetic; the two must stay
// equal or the computed columns would not fit the width.
constexpr int kGap = 12;

// The result ends with a semicolon so callers can append further rules such as "border: none;".
// The size is written as plain pixels, and renderPaymentMethods searches the text for it when it
// picks a measuring font.
QString mutedStyle(int size = ui::theme::type::kSmall)
{
    return QStringLiteral("color: %1; font-size: %2px;")
        .arg(QLatin1String(ui::theme::kMutedText))
        .arg(size);
}

QFrame* cardFrame(QWidget* parent)
{
    return ui::cardWidget(parent, QStringLiteral("workbench-card"), 16);
}

// Four of these labels take the place of an empty list and are toggled by the render methods; the
// fifth is the fixed note under the payment heading.
QLabel* emptyText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(mutedStyle());
    label->setWordWrap(true);
    return label;
}

// The picture scaled to cover `size` with corners rounded by 8.
QPixmap coverPicture(const QPixmap& source, int size)
{
    QPixmap out(size, size);
    // A new pixmap has undefined content, so without this fill the area outside the rounded
    // corners would show stray pixels.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 8, 8);
    // The clip has to be set before the picture is drawn, because it affects only later painting.
    painter.setClipPath(clip);
    // Expanding keeps the aspect ratio and lets the longer side overshoot. A 200 by 100 source
    // with size 50 becomes 100 by 50; it is then drawn at x = (50 - 100) / 2 = -25, which cuts 25
    // pixels from each side.
    const QPixmap scaled
        = source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawPixmap((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    return out;
}

// `text` in at most two lines of `width`, the second one elided when more would follow.
QString twoLines(const QString& text, const QFont& font, int width)
{
    // Breaks the text with the given font instead of leaving it to the label, because a wrapping
    // QLabel cannot limit itself to two lines. Empty text comes back empty.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how many characters the line takes, so it must be set before
        // textLength() is read and before the next line is created.
        line.setLineWidth(width);
        // Only the second line can be elided, and it is given all the remaining text. With 30
        // characters, a first line of 12 and a second that would end at 22, the 18 characters from
        // position 12 on are shortened to fit, so the ellipsis shows that text is missing.
        if (lines.size() == 1 && line.textStart() + line.textLength() < text.size())
            lines.append(
                QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
        else
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(u'\n');
}

// A 72 by 72 box with a glyph: the QR placeholder or the broken-image sign.
QPixmap glyphBox(int size, ui::Glyph glyph, const QColor& color)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::theme::color(ui::theme::kQuietFill));
    painter.drawRoundedRect(QRectF(0, 0, size, size), 8, 8);
    // The glyph is centred: 0.28 + 0.44 + 0.28 = 1. In a box of 100 it starts at 28 and is 44
    // wide, which leaves 28 on the other side.
    ui::paintGlyph(painter, QRectF(size * 0.28, size * 0.28, size * 0.44, size * 0.44), glyph,
                   color);
    return out;
}

}  // namespace

// ---- WrapGrid ----

WrapGrid::WrapGrid(int childWidth, QWidget* parent) : QWidget(parent), m_childWidth(childWidth)
{
    // Arranges children of one fixed width in as many columns as fit. The grid layout only places
    // them; the number of columns is worked out in relayout().
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kGap);
    grid->setVerticalSpacing(kGap);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width follows the parent; the rows follow the width.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    // Takes whatever width the parent offers, while the height hint acts as a minimum, so the rows
    // are not squeezed when the column is short.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// Asks for the width of a single child, so the parent may shrink the grid down to one column. The
// height is that of the current arrangement and is 0 without children, so an empty grid takes no
// height of its own.
QSize WrapGrid::minimumSizeHint() const
{
    return QSize(m_childWidth, m_children.empty() ? 0 : layout()->minimumSize().height());
}

QSize WrapGrid::sizeHint() const
{
    return minimumSizeHint();
}

// The grid becomes the parent and so the owner of the child. The relayout is forced because the
// number of columns is usually unchanged, and without force the new child would never be placed.
void WrapGrid::addChild(QWidget* child)
{
    child->setParent(this);
    child->setFixedWidth(m_childWidth);
    m_children.push_back(child);
    relayout(true);
}

// Deletion is deferred to the event loop, so the children still exist when this returns. Callers
// holding pointers to them must drop those as well, as renderPaymentMethods does with
// m_methodCards.
void WrapGrid::clear()
{
    for (QWidget* child : m_children)
        child->deleteLater();
    for (QWidget* child : m_children)
        layout()->removeWidget(child);
    m_children.clear();
}

// Unforced, so a resize that leaves the number of columns alone does not touch the layout.
void WrapGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(false);
}

// Places the children row by row in the order they were added: with 3 columns, index 4 goes to row
// 1, column 1, counting from 0.
void WrapGrid::relayout(bool force)
{
    // One gap is added to the width because the last column has none after it. With children 200
    // wide, a width of 624 gives 636 / 212 = 3 columns and 623 gives only 2. The maximum keeps one
    // column when not even a single child fits, which also avoids dividing by zero below.
    const int columns = std::max(1, (width() + kGap) / (m_childWidth + kGap));
    if (!force && columns == m_columns)
        return;
    m_columns = columns;
    auto* grid = static_cast<QGridLayout*>(layout());
    // A grid layout does not move an item that is added again, so every child is taken out before
    // the new cells are assigned.
    for (QWidget* child : m_children)
        grid->removeWidget(child);
    for (size_t i = 0; i < m_children.size(); ++i)
        grid->addWidget(m_children[i], int(i) / columns, int(i) % columns);
    // Another number of rows changes the height hint, and the parent layout reads it again only
    // when told.
    updateGeometry();
}

// ---- the page ----

SubjectPlanningWorkbenchPage::SubjectPlanningWorkbenchPage(SubjectPlanningView view,
                                                           ui::ToastHost* toast, QWidget* parent)
    : QWidget(parent), m_view(view), m_toast(toast),
      m_controller(new WorkbenchController(view, this)), m_images(new PaymentQrImages(this))
{
    setObjectName(QStringLiteral("subject-planning-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    buildHeader(layout);
    // A payment batch's proof going up.
    auto* upload = new ui::UploadProgressView(this);
    upload->setObjectName(QStringLiteral("payment-upload-progress"));
    upload->setProgress(m_controller->uploadProgress());
    layout->addWidget(upload);

    // Page 0 is the text for no data and page 1 the split view; render() selects them by index, so
    // the two must be added in this order.
    m_body = new QStackedWidget(this);
    auto* empty = new QLabel(QStringLiteral("当前没有可访问的学生业务数据"), m_body);
    empty->setObjectName(QStringLiteral("workbench-empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setStyleSheet(mutedStyle(ui::theme::type::kBody));
    m_body->addWidget(empty);

    auto* split = new QWidget(m_body);
    auto* row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_planModel = new PlanListModel(this);
    m_planList = new ui::ChoiceListView(split);
    m_planList->setObjectName(QStringLiteral("workbench-plan-list"));
    m_planList->setAccessibleName(QStringLiteral("学生列表"));
    m_planList->showCardColumn(m_planModel, kPlanListWidth);
    row->addWidget(m_planList);
    auto* divider = new QFrame(split);
    divider->setFrameShape(QFrame::VLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kOutline)));
    row->addWidget(divider);
    m_detailArea = new QScrollArea(split);
    m_detailArea->setObjectName(QStringLiteral("workbench-detail"));
    m_detailArea->setWidgetResizable(true);
    m_detailArea->setFrameShape(QFrame::NoFrame);
    m_detailArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    row->addWidget(m_detailArea, 1);
    m_body->addWidget(split);
    layout->addWidget(m_body, 1);

    // Needs m_detailArea from above, and must run before the first render(), which writes into the
    // widgets it creates.
    buildDetail();

    // Only the selection is passed on here. The detail column follows through selectionChanged, so
    // a choice made elsewhere in the controller is shown the same way.
    connect(m_planList, &ui::ChoiceListView::rowChosen, this, [this](int row) {
        if (const SubjectPlanningPlan* plan = m_planModel->planAt(row))
            m_controller->select(plan->id);
    });
    // All three signals run the full render(), because counts, texts and the enabled state of
    // buttons are derived together from the controller's current state.
    connect(m_controller, &WorkbenchController::snapshotChanged, this,
            &SubjectPlanningWorkbenchPage::render);
    connect(m_controller, &WorkbenchController::selectionChanged, this,
            &SubjectPlanningWorkbenchPage::render);
    connect(m_controller, &WorkbenchController::busyChanged, this,
            &SubjectPlanningWorkbenchPage::render);
    // The toast host is optional; without one the notices are dropped.
    connect(m_controller, &WorkbenchController::notice, this, [this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    // A picture that arrives repaints only the QR labels and leaves the rest of the page alone.
    connect(m_images, &PaymentQrImages::changed, this,
            &SubjectPlanningWorkbenchPage::renderQrPictures);
    // Gives the page and the controller a clock before anything can ask for the time; a caller may
    // replace it later through setClock.
    setClock({});
    render();
}

SubjectPlanningWorkbenchPage::~SubjectPlanningWorkbenchPage() = default;

// The controller receives a function that reads m_now at each call, not a copy of the clock. The
// guarded pointer covers the time when the page is going away while its child controller still
// exists: systemNow() answers then.
void SubjectPlanningWorkbenchPage::setClock(Clock now)
{
    m_now = clockOrSystem(std::move(now));
    QPointer<SubjectPlanningWorkbenchPage> self(this);
    m_controller->setClock([self]() -> qint64 { return self ? self->m_now() : systemNow(); });
}

void SubjectPlanningWorkbenchPage::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(viewTitle(m_view), this);
    m_title->setObjectName(QStringLiteral("workbench-title"));
    m_title->setStyleSheet(
        ui::theme::sheet(
            QStringLiteral("font-size: @size.headline; font-weight: @weight.extraBold; color: %1;"))
            .arg(QLatin1String(ui::theme::kText)));
    // Left blank here; renderHeader fills it from the snapshot.
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("workbench-counts"));
    m_counts->setStyleSheet(mutedStyle());
    texts->addWidget(m_title);
    texts->addWidget(m_counts);
    header->addLayout(texts, 1);
    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("workbench-refresh"));
    m_refreshButton->setIcon(ui::glyphIcon(ui::Glyph::sync, ui::theme::color(ui::theme::kSeed)));
    m_refreshButton->setIconSize(QSize(22, 22));
    m_refreshButton->setToolTip(QStringLiteral("刷新服务器数据"));
    m_refreshButton->setAccessibleName(QStringLiteral("刷新服务器数据"));
    m_refreshButton->setAutoRaise(true);
    // The task starts at once and goes on after the returned object is dropped, so the click
    // handler does not wait for it.
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { (void)refreshNow(); });
    header->addWidget(m_refreshButton, 0, Qt::AlignTop);
    layout->addLayout(header);
}

// Appends a titled card to the detail column, so the order of calls is the order on screen. The
// layout returned through content is where the caller adds the body; the frame itself is needed
// only by a caller that hides the whole section later. m_detail and m_detailLayout must exist
// already.
QFrame* SubjectPlanningWorkbenchPage::addSection(const QString& title, QVBoxLayout** content)
{
    QFrame* section = cardFrame(m_detail);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    auto* heading = new QLabel(title, section);
    heading->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.large; font-weight: @weight.bold; border: none;")));
    layout->addWidget(heading);
    auto* rule = new QFrame(section);
    rule->setFixedHeight(1);
    rule->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(QLatin1String(ui::theme::kOutline)));
    layout->addWidget(rule);
    m_detailLayout->addWidget(section);
    *content = layout;
    return section;
}

// Adds a count card with no value yet. The render methods address the cards by position in
// m_metrics, so the order of calls in buildDetail has to match the order of the values there.
// m_metricGrid must have been created before.
void SubjectPlanningWorkbenchPage::addMetric(const QString& label, int glyph)
{
    QFrame* card = cardFrame(m_metricGrid);
    card->setFixedHeight(92);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(4);
    auto* icon = new QLabel(card);
    icon->setPixmap(
        ui::glyphIcon(ui::Glyph(glyph), ui::theme::color(ui::theme::kSeed)).pixmap(20, 20));
    icon->setStyleSheet(QStringLiteral("border: none;"));
    ui::markDecorative(icon);  // the name beside it says what the card counts
    auto* name = new QLabel(label, card);
    name->setStyleSheet(mutedStyle(ui::theme::type::kCaption) + QStringLiteral(" border: none;"));
    auto* value = new QLabel(card);
    value->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.figure; font-weight: @weight.extraBold; border: none;")));
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(value);
    m_metricGrid->addChild(card);
    m_metrics.push_back(Metric{card, value, name});
}

// The label is both the visible name and the key by which setLine and lineValue find the row, so
// it has to be unique on the page and spelt the same in all places.
void SubjectPlanningWorkbenchPage::addLine(QVBoxLayout* content, const QString& label)
{
    auto* row = new QHBoxLayout;
    auto* name = new QLabel(label, m_detail);
    name->setFixedWidth(100);
    name->setStyleSheet(mutedStyle() + QStringLiteral(" border: none;"));
    auto* value = new QLabel(m_detail);
    value->setWordWrap(true);
    value->setStyleSheet(QStringLiteral("border: none;"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setBuddy(value);
    value->setAccessibleName(label);
    // Top alignment keeps the name beside the first line when a long value wraps.
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(value, 1);
    content->addLayout(row);
    m_lines.push_back(Line{label, value});
}

// Runs once and creates only the sections of m_view. render() chooses its method by the same
// m_view, so the list pointers of the other views are never touched; a new section needs both
// sides changed together.
void SubjectPlanningWorkbenchPage::buildDetail()
{
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("workbench-detail-column"));
    m_detail->setStyleSheet(
        QStringLiteral("QWidget#workbench-detail-column { background: transparent; }"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(18, 0, 8, 18);
    m_detailLayout->setSpacing(14);
    // The scroll area takes ownership of the column, which was created without a parent. Its
    // layout is already installed, as QScrollArea expects before setWidget.
    m_detailArea->setWidget(m_detail);

    // Student header card.
    QFrame* student = cardFrame(m_detail);
    auto* studentRow = new QHBoxLayout(student);
    studentRow->setContentsMargins(16, 14, 16, 14);
    studentRow->setSpacing(14);
    m_avatar = new QLabel(student);
    m_avatar->setFixedSize(48, 48);
    m_avatar->setAlignment(Qt::AlignCenter);
    // The radius of 24 is half the label's 48 pixels, which turns the square into a circle.
    m_avatar->setStyleSheet(ui::theme::sheet(
        QStringLiteral("background: @accentTintStrong; color: @accentInk; border-radius: 24px; "
                       "font-size: @size.figure; font-weight: @weight.bold; border: none;")));
    auto* names = new QVBoxLayout;
    m_studentName = new QLabel(student);
    m_studentName->setObjectName(QStringLiteral("workbench-student-name"));
    m_studentName->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.figure; font-weight: @weight.extraBold; border: none;")));
    m_studentLine = new QLabel(student);
    m_studentLine->setStyleSheet(mutedStyle() + QStringLiteral(" border: none;"));
    names->addWidget(m_studentName);
    names->addWidget(m_studentLine);
    studentRow->addWidget(m_avatar);
    studentRow->addLayout(names, 1);
    m_detailLayout->addWidget(student);

    m_metricGrid = new WrapGrid(kMetricWidth, m_detail);
    m_detailLayout->addWidget(m_metricGrid);

    // One variable serves all sections: each addSection call points it at the new card, so the
    // widgets of a section must be added before the next one is started.
    QVBoxLayout* content = nullptr;
    switch (m_view) {
    case SubjectPlanningView::workbench:
        // These six cards pair by position with the six values in renderWorkbench.
        addMetric(QStringLiteral("收费记录"), int(ui::Glyph::money));
        addMetric(QStringLiteral("课程记录"), int(ui::Glyph::calendar));
        addMetric(QStringLiteral("作业"), int(ui::Glyph::book));
        addMetric(QStringLiteral("课后反馈"), int(ui::Glyph::approval));
        addMetric(QStringLiteral("资料"), int(ui::Glyph::folder));
        addMetric(QStringLiteral("待处理异常"), int(ui::Glyph::warning));
        addSection(QStringLiteral("当前业务状态"), &content);
        // renderWorkbench fills these rows by exactly these strings; a label changed only here
        // would leave its row blank.
        for (const char16_t* label : {u"学生阶段", u"档案状态", u"下一节课", u"下一步"})
            addLine(content, QString::fromUtf16(label));
        break;
    case SubjectPlanningView::progress:
        // renderProgress writes to indexes 0 to 3, so these four cards must all exist and stay in
        // this order.
        addMetric(QStringLiteral("上课完成"), int(ui::Glyph::classroom));
        addMetric(QStringLiteral("作业完成"), int(ui::Glyph::book));
        addMetric(QStringLiteral("阶段路径"), int(ui::Glyph::route));
        addMetric(QStringLiteral("反馈记录"), int(ui::Glyph::approval));
        addSection(QStringLiteral("阶段路径"), &content);
        // The list and its empty text are both added, and renderProgress shows exactly one of
        // them. The feedback section below works the same way.
        m_stageList = new LineListView(m_detail);
        m_stageList->setObjectName(QStringLiteral("workbench-stages"));
        m_stageList->setAccessibleName(QStringLiteral("阶段路径"));
        m_stageEmpty = emptyText(QStringLiteral("当前没有阶段路径记录。"), m_detail);
        content->addWidget(m_stageList);
        content->addWidget(m_stageEmpty);
        addSection(QStringLiteral("课后反馈"), &content);
        m_feedbackList = new LineListView(m_detail);
        m_feedbackList->setObjectName(QStringLiteral("workbench-feedbacks"));
        m_feedbackList->setAccessibleName(QStringLiteral("课后反馈"));
        m_feedbackEmpty = emptyText(QStringLiteral("当前没有课后反馈。"), m_detail);
        content->addWidget(m_feedbackList);
        content->addWidget(m_feedbackEmpty);
        break;
    case SubjectPlanningView::delivery: {
        // The delivery view adds no count cards; hiding the grid also removes the layout spacing
        // it would take.
        m_metricGrid->hide();
        // Kept as a member because renderPaymentMethods hides the heading, note and cards together
        // through this frame.
        m_methodSection = addSection(QStringLiteral("企业收款方式"), &content);
        content->addWidget(
            emptyText(QStringLiteral("向客户出示企业收款码；付款后仍需上传凭证，由财务核验到账。"),
                      m_detail));
        m_methodGrid = new WrapGrid(kMethodCardWidth, m_detail);
        content->addWidget(m_methodGrid);
        addSection(QStringLiteral("正课成交与续费"), &content);
        m_batchButton = new QPushButton(QStringLiteral("新建转正/续费收费批次"), m_detail);
        m_batchButton->setObjectName(QStringLiteral("payment-batch-button"));
        m_batchButton->setIcon(ui::glyphIcon(ui::Glyph::money, Qt::white));
        m_batchButton->setStyleSheet(
            ui::theme::sheet(QStringLiteral("QPushButton { background: @accent; color: white; "
                                            "border: none; border-radius: 18px; padding: 8px 18px; "
                                            "font-weight: @weight.semiBold; } QPushButton:disabled "
                                            "{ background: @strongOutline; }")));
        connect(m_batchButton, &QPushButton::clicked, this,
                &SubjectPlanningWorkbenchPage::openPaymentBatch);
        content->addWidget(m_batchButton, 0, Qt::AlignLeft);
        m_orderList = new LineListView(m_detail);
        m_orderList->setObjectName(QStringLiteral("workbench-orders"));
        m_orderList->setAccessibleName(QStringLiteral("收费订单"));
        // The list reports the key of the row, which renderDelivery sets to the order id; the
        // lesson list below does the same with lesson ids.
        connect(m_orderList, &LineListView::actionTriggered, this,
                &SubjectPlanningWorkbenchPage::openOrderAction);
        m_orderEmpty = emptyText(QStringLiteral("当前没有收费订单。"), m_detail);
        content->addWidget(m_orderList);
        content->addWidget(m_orderEmpty);
        addSection(QStringLiteral("具体课程安排"), &content);
        m_lessonList = new LineListView(m_detail);
        m_lessonList->setObjectName(QStringLiteral("workbench-lessons"));
        m_lessonList->setAccessibleName(QStringLiteral("具体课程安排"));
        connect(m_lessonList, &LineListView::actionTriggered, this,
                &SubjectPlanningWorkbenchPage::openLessonSchedule);
        m_lessonEmpty
            = emptyText(QStringLiteral("财务确认并生成课程后，可在这里按课程分配老师。"), m_detail);
        content->addWidget(m_lessonList);
        content->addWidget(m_lessonEmpty);
        break;
    }
    }
    // Takes up the spare height, so short content stays at the top and the cards are not
    // stretched.
    m_detailLayout->addStretch(1);
}

// The page takes its own parts out of the inputs first, since the rest is moved into the
// controller afterwards. When the image origin changes, the remembered document is cleared before
// the controller runs, so that any render from then on rebuilds the payment cards.
void SubjectPlanningWorkbenchPage::setInputs(SubjectPlanningWorkbenchInputs inputs)
{
    m_refresh = inputs.refresh;
    m_picker = std::move(inputs.picker);
    const bool originChanged = m_images->setFetcher(std::move(inputs.fetcher));
    if (originChanged)
        m_methodsDocument.reset();
    // The controller's part.
    m_controller->setInputs(std::move(inputs));
    // The controller may have nothing new to report when only the origin changed, so the page
    // renders by itself here.
    if (originChanged)
        render();
}

// Brings the whole page in line with the controller and can be called at any time. The header, the
// plan list and the choice of stack page come before the early return, so they stay current even
// when no plan is selected.
void SubjectPlanningWorkbenchPage::render()
{
    const SubjectPlanningSnapshot& snapshot = m_controller->snapshot();
    renderHeader();
    m_planModel->setPlans(&snapshot, m_controller->selectedPlanId());
    m_body->setCurrentIndex(snapshot.plans().empty() ? 0 : 1);
    const SubjectPlanningPlan* plan = m_controller->selectedPlan();
    // Without a selected plan the column is hidden, so the texts of the earlier student that
    // remain in its labels are not seen.
    m_detail->setVisible(plan != nullptr);
    if (!plan)
        return;
    m_avatar->setText(avatarText(plan->studentName));
    m_studentName->setText(plan->studentName);
    m_studentLine->setText(studentLine(*plan));
    switch (m_view) {
    case SubjectPlanningView::workbench:
        renderWorkbench(*plan);
        break;
    case SubjectPlanningView::progress:
        renderProgress(*plan);
        break;
    case SubjectPlanningView::delivery:
        renderDelivery(*plan);
        break;
    }
}

void SubjectPlanningWorkbenchPage::renderHeader()
{
    m_counts->setText(headerCounts(m_controller->snapshot()));
    // Matches the check in refreshNow, which also declines while the controller is busy.
    m_refreshButton->setEnabled(!m_controller->isBusy());
}

// Writes to every row with this label and does nothing for an unknown one.
void SubjectPlanningWorkbenchPage::setLine(const QString& label, const QString& value)
{
    for (const Line& line : m_lines) {
        if (line.label == label)
            ui::showLabelledValue(line.value, label, value);
    }
}

// Returns the first match, or a null string if no row has the label, for example in the progress
// and delivery views, which add no rows.
QString SubjectPlanningWorkbenchPage::lineValue(const QString& label) const
{
    for (const Line& line : m_lines) {
        if (line.label == label)
            return line.value->text();
    }
    return {};
}

// Joins name and value with a space, such as "作业 3". The list is empty in the delivery view.
QStringList SubjectPlanningWorkbenchPage::metricTexts() const
{
    QStringList texts;
    for (const Metric& metric : m_metrics)
        texts.append(metric.label->text() + u' ' + metric.value->text());
    return texts;
}

void SubjectPlanningWorkbenchPage::renderWorkbench(const SubjectPlanningPlan& plan)
{
    const SubjectPlanningSnapshot& snapshot = m_controller->snapshot();
    // One value for each card, in the order of the addMetric calls. The loop below runs over the
    // cards, so a seventh card without a seventh value would read past the end of this array. The
    // casts are needed because a braced list does not allow the narrowing from size_t.
    const qsizetype values[]
        = {qsizetype(plan.orderMaps.size()),    qsizetype(plan.lessonMaps.size()),
           qsizetype(plan.assignments.size()),  snapshot.feedbackCount(plan.id),
           qsizetype(plan.archiveFiles.size()), snapshot.riskCount(plan.id)};
    for (size_t i = 0; i < m_metrics.size(); ++i)
        m_metrics[i].value->setText(QString::number(values[i]));
    setLine(QStringLiteral("学生阶段"),
            plan.isFormal() ? QStringLiteral("正式课学员") : QStringLiteral("体验课学生"));
    setLine(QStringLiteral("档案状态"), plan.status);
    setLine(QStringLiteral("下一节课"), nextLessonText(plan));
    setLine(QStringLiteral("下一步"), nextActionText(plan));
}

// Fills the cards by fixed index; the first two show done and total, so 3 completed lessons of 8
// read "3/8". The two lists are then built anew from the plan and the snapshot.
void SubjectPlanningWorkbenchPage::renderProgress(const SubjectPlanningPlan& plan)
{
    const SubjectPlanningSnapshot& snapshot = m_controller->snapshot();
    m_metrics[0].value->setText(QString::number(serviceMetric(plan, "lessonCompleted")) + u'/'
                                + QString::number(serviceMetric(plan, "lessonTotal")));
    m_metrics[1].value->setText(QString::number(serviceMetric(plan, "homeworkCompleted")) + u'/'
                                + QString::number(serviceMetric(plan, "homeworkTotal")));
    m_metrics[2].value->setText(QString::number(plan.path.size()));
    m_metrics[3].value->setText(QString::number(snapshot.feedbackCount(plan.id)));

    std::vector<LineRow> stages;
    for (size_t i = 0; i < plan.path.size(); ++i) {
        const StageLine stage = stageLine(*plan.path[i]);
        LineRow row;
        row.leading = LineLeading::badge;
        // Badges count from 1 although the path is indexed from 0, so the first stage shows 1.
        row.badge = QString::number(i + 1);
        row.title = stage.title;
        row.subtitle = stage.subtitle;
        row.trailing = QString::number(stage.progress) + u'%';
        stages.push_back(row);
    }
    // Visibility is settled before the rows are moved into the list, because a moved-from vector
    // says nothing reliable about having been empty. The same order is kept for each list on this
    // page.
    m_stageList->setVisible(!stages.empty());
    m_stageEmpty->setVisible(stages.empty());
    m_stageList->setRows(std::move(stages));

    std::vector<LineRow> feedbacks;
    for (const JsonObject* feedback : snapshot.feedbacksOf(plan.id)) {
        const FeedbackLine line = feedbackLine(*feedback);
        LineRow row;
        row.title = line.title;
        row.subtitle = line.subtitle;
        // Lets the feedback text take up to three lines in its row.
        row.subtitleLines = 3;
        row.key = textValue(field(*feedback, "id"));
        feedbacks.push_back(row);
    }
    m_feedbackList->setVisible(!feedbacks.empty());
    m_feedbackEmpty->setVisible(feedbacks.empty());
    m_feedbackList->setRows(std::move(feedbacks));
}

// Rebuilds the order and lesson rows on each call, since their buttons depend on the busy state as
// well as on the data. The payment cards decide for themselves whether they need rebuilding.
void SubjectPlanningWorkbenchPage::renderDelivery(const SubjectPlanningPlan& plan)
{
    const SubjectPlanningSnapshot& snapshot = m_controller->snapshot();
    const bool busy = m_controller->isBusy();
    renderPaymentMethods();

    // A disabled module removes the button altogether, while a running write only greys it out.
    m_batchButton->setVisible(snapshot.isModuleEnabled(QStringLiteral("payment-check")));
    m_batchButton->setEnabled(!busy);

    std::vector<LineRow> orders;
    for (const SubjectPaymentOrder& order : plan.paymentOrders()) {
        LineRow row;
        row.leading = LineLeading::receipt;
        row.key = order.id;
        row.title = orderTitle(order);
        row.subtitle = orderSubtitle(order);
        // The action comes from the order's status through orderAction, and openOrderAction asks
        // the same function again, so the dialog that opens fits the button shown. An order with
        // nothing left to do gets a chip, for which openOrderAction opens nothing.
        switch (orderAction(order.status)) {
        case OrderAction::confirmFinance:
            row.action = LineAction::outlined;
            row.actionText = QStringLiteral("确认到账");
            break;
        case OrderAction::schedule:
            row.action = LineAction::tonal;
            row.actionText = QStringLiteral("安排正课");
            break;
        case OrderAction::none:
            row.action = LineAction::chip;
            row.actionText = QStringLiteral("已排课");
            break;
        }
        row.actionEnabled = !busy;
        orders.push_back(row);
    }
    m_orderList->setVisible(!orders.empty());
    m_orderEmpty->setVisible(orders.empty());
    m_orderList->setRows(std::move(orders));

    // Without the schedule module the lessons are still listed but carry no button;
    // openLessonSchedule checks the module once more.
    const bool canSchedule = snapshot.isModuleEnabled(QStringLiteral("schedule"));
    std::vector<LineRow> lessons;
    for (const SubjectLesson& lesson : plan.upcomingLessons()) {
        LineRow row;
        row.card = true;
        row.key = lesson.id;
        row.title = lessonTitle(lesson);
        row.subtitle = lessonSubtitle(lesson);
        if (canSchedule) {
            row.action = LineAction::outlined;
            row.actionText = QStringLiteral("调整排课");
            row.actionEnabled = !busy;
        }
        lessons.push_back(row);
    }
    m_lessonList->setVisible(!lessons.empty());
    m_lessonEmpty->setVisible(lessons.empty());
    m_lessonList->setRows(std::move(lessons));
}

// Rebuilds the cards only for a document not seen before. render() also runs on selection and busy
// changes, and recreating the cards each time would be wasted work, as they do not depend on the
// student. setInputs clears m_methodsDocument to force a rebuild.
void SubjectPlanningWorkbenchPage::renderPaymentMethods()
{
    const WorkspaceDocument& document = m_controller->snapshot().document();
    if (document == m_methodsDocument)
        return;
    m_methodsDocument = document;
    // The section follows the list of methods, while the cards below are made from the active ones
    // only.
    m_methodSection->setVisible(!paymentMethods(*document).empty());
    // Both are cleared together: m_methodCards holds plain pointers to children of the grid, which
    // the first call has just scheduled for deletion.
    m_methodGrid->clear();
    m_methodCards.clear();
    for (const JsonObject* method : activePaymentMethods(*document)) {
        const PaymentMethodCard content = paymentMethodCard(*method);
        QFrame* card = cardFrame(m_methodGrid);
        // Swaps the fill by replacing text in the card's own style sheet, which keeps its other
        // rules. This depends on the exact words "background: white"; if they are not found, the
        // card keeps the fill it has.
        card->setStyleSheet(card->styleSheet().replace(
            QStringLiteral("background: white"),
            ui::theme::sheet(QStringLiteral("background: @subtleFill"))));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(12);
        auto* picture = new QLabel(card);
        picture->setObjectName(QStringLiteral("payment-qr"));
        picture->setFixedSize(kQrSize, kQrSize);
        picture->setStyleSheet(QStringLiteral("border: none;"));
        // The picture has no text of its own, so the method's name is what tells a screen reader
        // which code it is.
        picture->setAccessibleName(content.name + QStringLiteral(" 收款码"));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const auto addText = [&](const QString& text, const QString& style) {
            auto* label = new QLabel(card);
            label->setStyleSheet(style + QStringLiteral(" border: none;"));
            // twoLines measures with a QFont and does not see the style sheet, so the size and
            // weight found in the style text are copied to the font first. Otherwise the line
            // breaks would be computed for letters of another size.
            QFont font = label->font();
            if (style.contains(QLatin1String("12px")))
                font.setPixelSize(ui::theme::type::kCaption);
            if (style.contains(QLatin1String("700")))
                font.setBold(true);
            // The width left for text is the card less the picture, three times 12 (left margin,
            // spacing, right margin) and two more pixels. A card 300 wide with a picture of 72
            // would leave 300 - 72 - 36 - 2 = 190. The tooltip keeps the full text.
            label->setText(twoLines(text, font, kMethodCardWidth - kQrSize - 3 * 12 - 2));
            label->setToolTip(text);
            texts->addWidget(label);
        };
        addText(content.name, ui::theme::sheet(QStringLiteral("font-weight: @weight.bold;")));
        addText(content.merchantLabel, mutedStyle(ui::theme::type::kCaption));
        addText(content.instructions, mutedStyle(ui::theme::type::kCaption));
        texts->addStretch(1);
        row->addWidget(picture, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
        m_methodGrid->addChild(card);
        m_methodCards.push_back(MethodCard{card, picture, content.imagePath});
    }
    // The new labels have no picture yet, so they are filled here without waiting for a signal
    // from m_images.
    renderQrPictures();
}

// Asks for the state of each image path and draws the matching picture. It runs after the cards
// are rebuilt and again whenever m_images reports a change, so a card can go from loading to
// loaded or failed without being recreated.
void SubjectPlanningWorkbenchPage::renderQrPictures()
{
    for (const MethodCard& card : m_methodCards) {
        const auto state = m_images->request(card.imagePath);
        switch (state) {
        case PaymentQrImages::State::none:
            card.picture->setPixmap(
                glyphBox(kQrSize, ui::Glyph::grid, ui::theme::color(ui::theme::kSeed)));
            // The property records which of the four pictures the label shows, since a pixmap
            // cannot be told apart by its text.
            card.picture->setProperty("qrState", QStringLiteral("placeholder"));
            break;
        case PaymentQrImages::State::loading:
            card.picture->setPixmap(
                glyphBox(kQrSize, ui::Glyph::sync, ui::theme::color(ui::theme::kMutedText)));
            card.picture->setProperty("qrState", QStringLiteral("loading"));
            break;
        case PaymentQrImages::State::loaded:
            card.picture->setPixmap(coverPicture(m_images->pixmap(card.imagePath), kQrSize));
            card.picture->setProperty("qrState", QStringLiteral("loaded"));
            break;
        case PaymentQrImages::State::failed:
            card.picture->setPixmap(
                glyphBox(kQrSize, ui::Glyph::warning, ui::theme::color(ui::theme::kFaintText)));
            card.picture->setProperty("qrState", QStringLiteral("broken"));
            break;
        }
    }
}

// The labels come in card order. The pointers are good only until renderPaymentMethods builds the
// cards again.
std::vector<QLabel*> SubjectPlanningWorkbenchPage::paymentQrLabels() const
{
    std::vector<QLabel*> labels;
    for (const MethodCard& card : m_methodCards)
        labels.push_back(card.picture);
    return labels;
}

// Does nothing while a write is running or when no refresh operation was supplied.
QCoro::Task<void> SubjectPlanningWorkbenchPage::refreshNow()
{
    if (m_controller->isBusy() || !m_refresh)
        co_return;
    // The copy lives in the coroutine frame, so the operation stays alive while it is awaited even
    // if setInputs replaces m_refresh meanwhile. Nothing after the await uses the page.
    const RefreshOp refresh = m_refresh;
    try {
        co_await refresh();
    } catch (...) {
        // The root reports its own refresh failures.
    }
}

// Opens the dialog for the selected student and returns at once. The snapshot and the selection
// may change while it is open, so the submit handler uses the plan id copied here and the batch
// goes to the student it was opened for.
void SubjectPlanningWorkbenchPage::openPaymentBatch()
{
    const SubjectPlanningPlan* plan = m_controller->selectedPlan();
    if (!plan || m_controller->isBusy())
        return;
    const SubjectPlanningSnapshot& snapshot = m_controller->snapshot();
    // The dialog's clock goes through a guarded pointer and yields 0 once the controller is gone.
    QPointer<WorkbenchController> controller(m_controller);
    auto* dialog = new PaymentBatchDialog(
        offeredSubjects(snapshot), activePaymentMethods(*snapshot.document()),
        [controller] { return controller ? controller->nowMicroseconds() : 0; }, m_picker, this);
    // The dialog deletes itself on closing, so no pointer to it is kept in the page.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString planId = plan->id;
    connect(dialog, &PaymentBatchDialog::submitted, this,
            [this, planId](const PaymentBatchPayload& payload) {
                (void)m_controller->submitPaymentBatch(planId, payload);
            });
    ui::fitDialogToScreen(dialog);
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

// Looks the order up again by id in the current snapshot, since the row that was clicked may be
// older. A missing plan or order, or a running write, ends the call without a dialog.
void SubjectPlanningWorkbenchPage::openOrderAction(const QString& orderId)
{
    const SubjectPlanningPlan* plan = m_controller->selectedPlan();
    const JsonObject* map = plan ? plan->orderMap(orderId) : nullptr;
    if (!map || m_controller->isBusy())
        return;
    const SubjectPaymentOrder order = SubjectPaymentOrder::fromJson(*map);
    // The ids are copied because the handlers run later, when the snapshot that plan points into
    // may have been replaced.
    const QString planId = plan->id;
    const QString subjectName = order.subjectName;
    switch (orderAction(order.status)) {
    case OrderAction::confirmFinance: {
        auto* dialog = new QDialog(this);
        dialog->setObjectName(QStringLiteral("finance-confirm-dialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        layout->setSpacing(12);
        ui::addDialogTitle(dialog, layout, QStringLiteral("确认款项已到账？"));
        auto* text = new QLabel(plan->studentName + QStringLiteral(" · ") + order.subjectName
                                    + QStringLiteral(" · ¥") + order.amountText(),
                                dialog);
        text->setObjectName(QStringLiteral("finance-confirm-text"));
        layout->addWidget(text);
        QPushButton* confirm = addDialogButtons(dialog, layout, QStringLiteral("财务确认到账"));
        connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
        // The write hangs on accepted, so cancelling or closing the dialog sends nothing.
        connect(dialog, &QDialog::accepted, this,
                [this, planId, orderId] { (void)m_controller->confirmFinance(planId, orderId); });
        dialog->setMinimumWidth(360);
        ui::fitDialogToScreen(dialog);
        dialog->open();
        Q_EMIT dialogOpened(dialog);
        break;
    }
    case OrderAction::schedule: {
        // The dialog asks for the time through m_now at each call, so it also follows a clock set
        // after it was opened.
        auto* dialog = new OrderScheduleDialog(
            subjectName, m_controller->snapshot().teachers(), [this] { return m_now(); }, this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &OrderScheduleDialog::submitted, this,
                [this, planId, orderId, subjectName](const OrderSchedulePayload& payload) {
                    (void)m_controller->scheduleOrder(planId, orderId, subjectName, payload);
                });
        ui::fitDialogToScreen(dialog);
        dialog->open();
        Q_EMIT dialogOpened(dialog);
        break;
    }
    case OrderAction::none:
        break;
    }
}

// Repeats the checks that decided whether the row had an enabled button, because the state may
// have changed since it was drawn. The lesson must still be present in the selected plan.
void SubjectPlanningWorkbenchPage::openLessonSchedule(const QString& lessonId)
{
    const SubjectPlanningPlan* plan = m_controller->selectedPlan();
    const JsonObject* map = plan ? plan->lessonMap(lessonId) : nullptr;
    if (!map || m_controller->isBusy()
        || !m_controller->snapshot().isModuleEnabled(QStringLiteral("schedule")))
        return;
    const SubjectLesson lesson = SubjectLesson::fromJson(*map);
    const QString planId = plan->id;
    auto* dialog = new LessonScheduleDialog(
        lesson, m_controller->snapshot().teachers(), [this] { return m_now(); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The saved signal carries no values, so the handler reads teacher, time and the removal
    // choice from the dialog itself; the guard makes it do nothing if the dialog no longer exists.
    QPointer<LessonScheduleDialog> guard(dialog);
    // The lesson is captured by value, so the controller is given the lesson as it was when the
    // dialog opened, along with the newly chosen values.
    connect(dialog, &LessonScheduleDialog::saved, this, [this, planId, lesson, guard] {
        if (!guard)
            return;
        (void)m_controller->rescheduleLesson(planId, lesson, guard->teacherId(), guard->timeText(),
                                             guard->removePreviousTeacher());
    });
    ui::fitDialogToScreen(dialog);
    dialog->open();
    Q_EMIT dialogOpened(dialog);
}

}  // namespace taliro::subject_planning
