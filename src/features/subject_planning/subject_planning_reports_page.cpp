/*
 * Builds one read-only page for either finance orders or teacher reports, and the view given to
 * the constructor fixes which. The constructor lays out the metric cards with empty values, then a
 * stack holding the row list and an empty card. setInputs fills them later: the document becomes a
 * report, whose metrics go into the cards by position and whose rows go into the list model. Both
 * halves rely on order: card labels must match the report's metrics, and stack pages must match
 * the index setInputs selects.
 */
#include "features/subject_planning/subject_planning_reports_page.h"

#include "core/subject_planning/subject_planning_reports.h"
#include "features/subject_planning/report_lists.h"
#include "ui/accessibility.h"
#include "ui/card_frame.h"
#include "ui/layout/page_header.h"
#include "ui/layout/flow_row.h"
#include "ui/row_list_view.h"
#include "ui/theme/theme.h"
#include "ui/wrapped_lines.h"

#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace taliro::subject_planning {

namespace {

QFrame* card(QWidget* parent, const QString& name)
{
    return ui::cardWidget(parent, name, 14);
}

}  // namespace

SubjectPlanningReportsPage::SubjectPlanningReportsPage(SubjectPlanningReportsView view,
                                                       QWidget* parent)
    : QWidget(parent), m_view(view)
{
    const bool finance = view == SubjectPlanningReportsView::finance;
    setObjectName(finance ? QStringLiteral("subject-planning-finance")
                          : QStringLiteral("subject-planning-reports"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_title = ui::addPageHeader(
        layout, finance ? QStringLiteral("财务核算") : QStringLiteral("教师周报月报"),
        finance ? QStringLiteral("每笔成交、续费和学科订单按服务器订单 ID 独立展示。")
                : QStringLiteral("按服务器中的真实课后反馈和课程记录自动汇总。"));

    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    // The bottom margin is 0 so the list scrolls right to the lower edge of the page instead of
    // stopping above it.
    contentLayout->setContentsMargins(20, 20, 20, 0);
    contentLayout->setSpacing(16);
    auto* metrics = new QWidget(content);
    auto* flow = new ui::FlowRow(12, metrics);
    flow->setContentsMargins(0, 0, 0, 0);
    // The order of these labels is a contract: setInputs puts metric i of the report into card i,
    // so a label moved here would stand over another metric's number.
    const QStringList labels = finance
        ? QStringList{QStringLiteral("订单"), QStringLiteral("订单金额"), QStringLiteral("已确认"),
                      QStringLiteral("待财务确认")}
        : QStringList{QStringLiteral("教师"), QStringLiteral("课次"), QStringLiteral("有效课次"),
                      QStringLiteral("有效率")};
    for (const QString& label : labels) {
        QFrame* frame = card(metrics, QStringLiteral("report-metric"));
        frame->setFixedWidth(kMetricWidth);
        auto* box = new QVBoxLayout(frame);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(4);
        Metric metric{new QLabel(label, frame), new QLabel(frame), new QLabel(frame)};
        metric.label->setStyleSheet(QStringLiteral("border: none;"));
        metric.value->setStyleSheet(ui::theme::sheet(QStringLiteral(
            "border: none; font-size: @size.headerTitle; font-weight: @weight.black;")));
        metric.caption->setStyleSheet(
            QStringLiteral("border: none; color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
        // Two lines at most: a caption longer than the card wraps, and only a third line is cut.
        metric.caption->setFixedWidth(kMetricWidth - 34);
        // The fixed width is 215 - 34 = 181: the card less its two side margins of 16 and two more
        // pixels. setInputs wraps the caption to this same width.
        metric.caption->setWordWrap(true);
        metric.caption->setTextFormat(Qt::PlainText);
        metric.value->setAccessibleName(label);
        box->addWidget(metric.label);
        box->addWidget(metric.value);
        box->addWidget(metric.caption);
        flow->addWidget(frame);
        m_metrics.push_back(metric);
    }
    contentLayout->addWidget(metrics);

    m_body = new QStackedWidget(content);
    m_model = new ReportListModel(this);
    m_list = new ui::RowListView(m_body);
    m_list->setObjectName(finance ? QStringLiteral("finance-order-list")
                                  : QStringLiteral("teacher-report-list"));
    m_list->setAccessibleName(finance ? QStringLiteral("订单") : QStringLiteral("教师"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ReportCardDelegate(m_list));
    // The view measures one row and applies that size to the rest, which requires
    // ReportCardDelegate to give rows one common height.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* emptyHolder = new QWidget(m_body);
    auto* emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    QFrame* emptyCard = card(emptyHolder, QStringLiteral("report-empty"));
    auto* emptyCardLayout = new QVBoxLayout(emptyCard);
    emptyCardLayout->setContentsMargins(28, 28, 28, 28);
    m_empty = new QLabel(finance ? QStringLiteral("暂无成交或续费订单")
                                 : QStringLiteral("暂无教师上课记录"),
                         emptyCard);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("border: none;"));
    emptyCardLayout->addWidget(m_empty);
    emptyLayout->addWidget(emptyCard);
    // The stretch takes the spare height, so the empty card stays small at the top.
    emptyLayout->addStretch(1);

    // Index 0 is the list and index 1 the empty card; setInputs switches by these numbers.
    m_body->addWidget(m_list);
    m_body->addWidget(emptyHolder);
    contentLayout->addWidget(m_body, 1);
    layout->addWidget(content, 1);
}

void SubjectPlanningReportsPage::setInputs(SubjectPlanningReportsInputs inputs)
{
    // The same document again is skipped. A null document is never skipped, so a first call
    // without data still fills the cards and shows the empty card.
    if (inputs.document && inputs.document == m_document)
        return;
    m_document = inputs.document;
    // Stands in for a null document, so the report functions below need no null case.
    static const SectionedDocument kEmpty;
    const SectionedDocument& document = m_document ? *m_document : kEmpty;
    std::vector<ReportMetric> metrics;
    std::vector<ReportListRow> rows;
    if (m_view == SubjectPlanningReportsView::finance) {
        FinanceReport report = financeReport(document);
        metrics = std::move(report.metrics);
        rows = reportRows(report.orders);
    } else {
        TeacherReport report = teacherReport(document);
        metrics = std::move(report.metrics);
        rows = reportRows(report.teachers);
    }
    // Stops at the shorter of the two vectors, so a surplus metric is dropped and a surplus card
    // keeps its earlier text.
    for (size_t i = 0; i < metrics.size() && i < m_metrics.size(); ++i) {
        ui::showLabelledValue(m_metrics[i].value, m_metrics[i].label->text(), metrics[i].value);
        // The label holds only the two lines that fit; the tooltip and the accessible name carry
        // the whole caption.
        m_metrics[i].caption->setText(ui::firstWrappedLines(
            metrics[i].caption, m_metrics[i].caption->font(), m_metrics[i].caption->width(), 2));
        m_metrics[i].caption->setToolTip(metrics[i].caption);
        m_metrics[i].caption->setAccessibleName(metrics[i].caption);
    }
    // Read before the move below, after which the content of rows can no longer be relied on.
    const bool empty = rows.empty();
    m_model->setRows(std::move(rows));
    m_body->setCurrentIndex(empty ? 1 : 0);
}

// Takes the caption from the accessible name, since the visible text may have been cut to two
// lines.
QStringList SubjectPlanningReportsPage::metricTexts() const
{
    QStringList texts;
    for (const Metric& metric : m_metrics)
        texts << metric.label->text() + QLatin1Char('|') + metric.value->text() + QLatin1Char('|')
                + metric.caption->accessibleName();
    return texts;
}

}  // namespace taliro::subject_planning
