/*
 * Turns clicks and key presses on resource cards into edit and delete requests. Mouse clicks and
 * pressControl() both go through the base view's row opening, whose rowOpened signal leads to
 * press(), where the signal to emit is chosen. m_clickedButton carries the button for the length
 * of that one call; when it is unset, press() uses the button the model has marked as focused.
 */
#include "features/subject_planning/resource_list_view.h"

#include "features/subject_planning/resource_card_delegate.h"
#include "features/subject_planning/resource_list_model.h"

#include "ui/accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace taliro::subject_planning {

ResourceListView::ResourceListView(QWidget* parent)
    : ui::RowListView(parent), m_model(new ResourceListModel(this))
{
    setModel(m_model);
    setItemDelegate(new ResourceCardDelegate(this));
    setOpenableRole(ResourceListModel::ActionsRole);
    setControlGeometry(&ResourceCardDelegate::buttonRect);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without selection the view still has a current index, which keyPressEvent() works on.
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 16px 20px; }"));
    connect(this, &ui::RowListView::rowOpened, this, &ResourceListView::press);
}

QRect ResourceListView::buttonRectOf(int row, int button) const
{
    // visualRect() is in viewport coordinates, the same as the mouse position it is compared with.
    return ResourceCardDelegate::buttonRect(visualRect(m_model->index(row)), button);
}

int ResourceListView::currentControl(const QModelIndex& index) const
{
    return m_model->focusedButton(index.row());
}

void ResourceListView::pressControl(const QModelIndex& index, int control)
{
    if (control < 0 || control > 1)
        return;
    m_model->setFocusedButton(index.row(), control);
    // Set only around openRow(), so that a later opening by another route does not reuse this
    // button.
    m_clickedButton = control;
    openRow(index);
    m_clickedButton.reset();
}

void ResourceListView::press(const QModelIndex& index)
{
    // A stored -1 is different from no value: it matches neither branch below, so nothing is
    // emitted, while no value falls back on the focused button.
    const int button = m_clickedButton ? *m_clickedButton : m_model->focusedButton(index.row());
    if (button == ResourceListModel::editButton)
        Q_EMIT editRequested(index.row());
    else if (button == ResourceListModel::deleteButton)
        Q_EMIT deleteRequested(index.row());
}

void ResourceListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click opens the row (RowListView); which button it hit decides what opening does, and a
    // click beside the buttons does nothing.
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    int hit = -1;
    if (index.isValid() && m_model->actionsShown()) {
        for (int button = 0; button < 2; ++button) {
            if (buttonRectOf(index.row(), button).contains(at))
                hit = button;
        }
        if (hit >= 0)
            m_model->setFocusedButton(index.row(), hit);
    }
    // Has to be set before the base handler runs, since that is where the row is opened and
    // press() reads it.
    m_clickedButton = hit;
    ui::RowListView::mouseReleaseEvent(event);
    m_clickedButton.reset();
}

void ResourceListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && m_model->actionsShown()
        && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        && event->modifiers() == Qt::NoModifier) {
        // Right picks delete and Left picks edit, with no wrap-around; pressing the same arrow
        // again keeps the choice.
        m_model->setFocusedButton(current.row(),
                                  event->key() == Qt::Key_Right ? ResourceListModel::deleteButton
                                                                : ResourceListModel::editButton);
        ui::announceRowControl(this, current, m_model->focusedButton(current.row()));
        event->accept();
        // Returning here keeps the plain arrow from the base view. With a modifier held, or with
        // the buttons hidden, the key goes on to it.
        return;
    }
    ui::RowListView::keyPressEvent(event);
}

}  // namespace taliro::subject_planning
