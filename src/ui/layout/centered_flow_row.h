#pragma once

// A wrapping row of controls whose lines are centred: children keep their size hints, `spacing`
// apart within a line and `lineSpacing` between lines.

#include <QLayout>
#include <QList>

namespace taliro::ui {

class CenteredFlowRow : public QLayout
{
    Q_OBJECT
public:
    CenteredFlowRow(int spacing, int lineSpacing, QWidget* parent = nullptr);
    ~CenteredFlowRow() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
};

}  // namespace taliro::ui
