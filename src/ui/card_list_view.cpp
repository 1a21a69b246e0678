/*
 * Keeps a list exactly as tall as its rows, so the page around it does the scrolling. A subclass
 * hands its model and delegate to showModel(), and fitHeight() then asks the subclass's
 * rowsHeight() again on each connected model change.
 */
#include "ui/card_list_view.h"

#include <algorithm>

namespace taliro::ui {

CardListView::CardListView(QWidget* parent) : RowListView(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CardListView::showModel(QAbstractItemModel* model, QAbstractItemDelegate* delegate)
{
    setModel(model);
    setItemDelegate(delegate);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CardListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CardListView::fitHeight);
    connect(model, &QAbstractItemModel::dataChanged, this, &CardListView::fitHeight);
    // Rows already in the model send no signal, so the first fit is made here.
    fitHeight();
}

void CardListView::fitHeight()
{
    // An empty list still gets a height of one pixel.
    setFixedHeight(std::max(rowsHeight(), 1));
    doItemsLayout();
}

}  // namespace taliro::ui
