#pragma once

// A row of controls that wraps: children keep their size hints and flow left to right, `spacing`
// apart in both directions; a child that does not fit starts a new line.

#include <QLayout>
#include <QList>

namespace taliro::ui {

class FlowRow : public QLayout
{
    Q_OBJECT

public:
    explicit FlowRow(int spacing, QWidget* parent = nullptr);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace taliro::ui
