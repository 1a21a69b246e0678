#pragma once

// A checked statement: a green check-circle icon (19), a gap of 8 and the text, wrapping, with
// 10 below the line.

#include <QWidget>

class QLabel;

namespace taliro::ui {

class CheckLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIconSize = 19;
    static constexpr int kGap = 8;
    static constexpr int kGapBelow = 10;

    explicit CheckLine(const QString& text, QWidget* parent = nullptr);

    QLabel* textWidget() const { return m_text; }

private:
    QLabel* m_text;
};

}  // namespace taliro::ui
