#pragma once

// A label/value row: the label in slate grey in a 90 wide box, then the value in bold, selectable
// for copying, filling the rest; 10 below the row.

#include <QWidget>

class QLabel;

namespace taliro::ui {

class InfoRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kLabelWidth = 90;
    static constexpr int kGapBelow = 10;

    InfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);

    QLabel* labelWidget() const { return m_label; }
    QLabel* valueWidget() const { return m_value; }
    void setValue(const QString& value);

private:
    QLabel* m_label;
    QLabel* m_value;
};

}  // namespace taliro::ui
