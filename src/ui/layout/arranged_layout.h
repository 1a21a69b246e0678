#pragma once

// What the project's own layouts share: they hold their items in order and place them with one
// routine, arrange(), that both measures (the height used for a width) and applies.

#include <QLayout>
#include <QList>

namespace taliro::ui {

class ArrangedLayout : public QLayout
{
public:
    using QLayout::QLayout;
    ~ArrangedLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    bool hasHeightForWidth() const override;
    // The height arrange() uses for `width` less the margins, plus the margins.
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

protected:
    // Places the items in `rect` (only when `apply`) and gives the height used.
    virtual int arrange(const QRect& rect, bool apply) const = 0;
    const QList<QLayoutItem*>& items() const { return m_items; }

private:
    QList<QLayoutItem*> m_items;
};

}  // namespace taliro::ui
