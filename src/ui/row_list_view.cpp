/*
 * Turns clicks, keys and, if enabled, context menu requests on a list row into one rowOpened
 * signal. Each of these paths ends in openRow(), which asks canOpen() first, so the rules for what
 * may open live in one place. Subsidiary controls in a row are addressed by number, with their
 * rectangles supplied by a settable function.
 */
#include "ui/row_list_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

namespace taliro::ui {

RowListView::RowListView(QWidget* parent) : QListView(parent)
{
    connect(this, &QAbstractItemView::clicked, this, &RowListView::openRow);
}

void RowListView::setOpenableRole(int role)
{
    m_openableRole = role;
}

bool RowListView::canOpen(const QModelIndex& index) const
{
    // An index from another model, such as one kept from before the model was replaced, is
    // refused.
    if (!index.isValid() || index.model() != model() || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    // A negative role switches the per-row check off, so being enabled is enough.
    return m_openableRole < 0 || index.data(m_openableRole).toBool();
}

void RowListView::openRow(const QModelIndex& index)
{
    if (!canOpen(index))
        return;
    // The row becomes current before the signal, so a receiver reading currentIndex() finds the
    // opened row.
    if (currentIndex() != index)
        setCurrentIndex(index);
    Q_EMIT rowOpened(index);
}

void RowListView::setControlGeometry(std::function<QRect(const QRect& row, int control)> geometry)
{
    m_controlGeometry = std::move(geometry);
}

QRect RowListView::controlRect(const QModelIndex& index, int control) const
{
    const QRect row = visualRect(index);
    // Without a geometry function the control fills the whole row.
    return m_controlGeometry ? m_controlGeometry(row, control) : row;
}

int RowListView::currentControl(const QModelIndex&) const
{
    return 0;
}

void RowListView::pressControl(const QModelIndex& index, int)
{
    openRow(index);
}

void RowListView::setContextMenuOpensRow(bool opens)
{
    m_contextMenuOpensRow = opens;
}

void RowListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_contextMenuOpensRow) {
        QListView::contextMenuEvent(event);
        return;
    }
    // From the keyboard the current row, from the pointer the row under it (a view's context
    // menu event comes in viewport coordinates).
    const QModelIndex index
        = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    if (canOpen(index)) {
        openRow(index);
        event->accept();
        return;
    }
    QListView::contextMenuEvent(event);
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    // Enter on the number pad carries the keypad modifier, which must not count; Ctrl+Enter still
    // goes to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (opens && modifiers == Qt::NoModifier && canOpen(currentIndex())) {
        // A held key opens the row once; its repeats are swallowed here rather than passed to the
        // list.
        if (!event->isAutoRepeat())
            openRow(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace taliro::ui
