/*
 * Builds a read-only row of three metric tiles and fills them from a JSON object. The constructor
 * lays out the heading and the tiles and keeps only the three figure labels. setMetrics then
 * writes those labels, and values reads them back, so the labels are the panel's only record of
 * what it shows.
 */
#include "features/plans/automatic_metrics_panel.h"

#include "core/json/lenient.h"
#include "features/plans/plan_editor_parts.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace taliro::plans {

AutomaticMetricsPanel::AutomaticMetricsPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("系统自动进度"), this);
    title->setStyleSheet(ui::theme::sheet(
        QStringLiteral("font-size: @size.cardTitle; font-weight: @weight.extraBold;")));
    head->addWidget(title);
    head->addWidget(chipLabel(QStringLiteral("不可手填"), this));
    head->addStretch(1);
    layout->addLayout(head);
    auto* tiles = new QHBoxLayout();
    tiles->setSpacing(12);
    // The order here is tied to the texts in setMetrics, which are matched to the tiles by index
    // alone.
    const std::pair<const char*, const char*> kTiles[3] = {{"档案完整度", "按已录入信息计算"},
                                                           {"上课完成", "按课堂状态计算"},
                                                           {"作业完成", "按提交/批改计算"}};
    for (int i = 0; i < 3; ++i) {
        auto* tile = new QFrame(this);
        tile->setObjectName(QStringLiteral("metricTile"));
        // QLabel is a QFrame too, so the rule names the object to keep the tint and the rounded
        // corners off the labels inside.
        tile->setStyleSheet(ui::theme::sheet(
            QStringLiteral("QFrame#metricTile { background: @accentTint; border-radius: 12px; }")));
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto* label = new QLabel(QString::fromUtf8(kTiles[i].first), tile);
        label->setStyleSheet(
            QStringLiteral("color: %1;").arg(QLatin1String(ui::theme::kMutedText)));
        m_values[i] = new QLabel(tile);
        m_values[i]->setStyleSheet(ui::theme::sheet(
            QStringLiteral("font-size: @size.figure; font-weight: @weight.extraBold;")));
        auto* caption = new QLabel(QString::fromUtf8(kTiles[i].second), tile);
        caption->setStyleSheet(
            ui::theme::sheet(QStringLiteral("font-size: @size.micro; color: %1;"))
                .arg(QLatin1String(ui::theme::kMutedText)));
        column->addWidget(label);
        column->addWidget(m_values[i]);
        column->addWidget(caption);
        tiles->addWidget(tile, 1);
    }
    layout->addLayout(tiles);
    // Runs last because it writes to the labels made above. The empty object gives "0%", "0/0" and
    // "0/0".
    setMetrics(JsonObject());
}

void AutomaticMetricsPanel::setMetrics(const JsonObject& metrics)
{
    // An absent metric shows 0; a present one as the server sent it.
    const auto metric = [&](const char* key) {
        const JsonValue& value = field(metrics, key);
        return value.is_null() ? QStringLiteral("0") : textValue(value);
    };
    // Each half of a pair falls back on its own: lessonCompleted 3 with no lessonTotal reads
    // "3/0".
    const QString texts[3] = {metric("profileCompletionRate") + u'%',
                              metric("lessonCompleted") + u'/' + metric("lessonTotal"),
                              metric("homeworkCompleted") + u'/' + metric("homeworkTotal")};
    for (int i = 0; i < 3; ++i)
        m_values[i]->setText(texts[i]);
}

QStringList AutomaticMetricsPanel::values() const
{
    // Gives the texts with their signs, such as "0%" and "0/0", not bare numbers.
    return {m_values[0]->text(), m_values[1]->text(), m_values[2]->text()};
}

}  // namespace taliro::plans
