#pragma once

#include "core/json/json.h"

#include <QStringList>
#include <QWidget>

class QLabel;

namespace taliro::plans {

// "系统自动进度" with the chip "不可手填" and three tiles: profile completion, lessons, homework.
class AutomaticMetricsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AutomaticMetricsPanel(QWidget* parent = nullptr);
    void setMetrics(const JsonObject& metrics);
    // The values shown, in tile order.
    QStringList values() const;

private:
    QLabel* m_values[3];
};

}  // namespace taliro::plans
