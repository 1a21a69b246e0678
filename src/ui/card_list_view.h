#pragma once

// A list of painted cards or lines inside a page's scrolling column: it does not scroll itself
// and is exactly as tall as its rows; no frame, no selection of its own, a transparent
// background. Subclasses say how tall their rows are together.

#include <QListView>

class QAbstractItemDelegate;

namespace taliro::ui {

class CardListView : public QListView
{
    Q_OBJECT
public:
    explicit CardListView(QWidget* parent = nullptr);

protected:
    // Shows `model` through `delegate` and refits the height whenever rows come, go or change.
    void showModel(QAbstractItemModel* model, QAbstractItemDelegate* delegate);
    virtual int rowsHeight() const = 0;
    void fitHeight();
};

}  // namespace taliro::ui
