#pragma once

// A page body: its one child with an inner margin of 18 on every side.

#include <QPointer>
#include <QWidget>

namespace taliro::ui {

class PagePad : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPadding = 18;

    explicit PagePad(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};

}  // namespace taliro::ui
