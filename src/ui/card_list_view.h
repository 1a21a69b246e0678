#pragma once

// A list of painted cards or lines inside a page's scrolling column: it does not scroll itself
// and is exactly as tall as its rows; no frame, no selection of its own, a transparent
// background. Subclasses say how tall their rows are together. Its rows are those of a
// RowListView, so the cards' own painted buttons are pressed by assistive technology as by a
// click (RowControlsRole, pressControl()).

#include "ui/row_list_view.h"

class QAbstractItemDelegate;

namespace taliro::ui {

class CardListView : public RowListView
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
