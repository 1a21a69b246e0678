#include "ui/row_list_view.h"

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
    if (!index.isValid() || index.model() != model() || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    return m_openableRole < 0 || index.data(m_openableRole).toBool();
}

void RowListView::openRow(const QModelIndex& index)
{
    if (!canOpen(index))
        return;
    if (currentIndex() != index)
        setCurrentIndex(index);
    Q_EMIT rowOpened(index);
}

void RowListView::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                       || event->key() == Qt::Key_Space || event->key() == Qt::Key_Select;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (opens && modifiers == Qt::NoModifier && canOpen(currentIndex())) {
        if (!event->isAutoRepeat())
            openRow(currentIndex());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace taliro::ui
