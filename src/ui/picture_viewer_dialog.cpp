/*
 * Shows a decoded picture in a modal dialog and lets the user zoom and pan it. PictureView keeps
 * two values, the scale relative to the fitted picture and the offset of the picture's centre from
 * the view's centre; input handlers change them and request a repaint, and paintEvent() derives
 * the target rectangle from them. PictureViewerDialog has no layout, so resizeEvent() places the
 * view and the close button itself. pictureViewerIn() wraps creation and opening in a callback
 * tied to the life of a context widget.
 */
#include "ui/picture_viewer_dialog.h"

#include "ui/accessibility.h"
#include "ui/dialog_dismissal.h"
#include "ui/theme/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace taliro::ui {

PictureView::PictureView(QImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
{
    setObjectName(QStringLiteral("picture-view"));
    // Qt does not clear the background for an opaque widget, so paintEvent() has to cover the
    // whole rectangle, which its black fill does first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setCursor(Qt::OpenHandCursor);
    // Keys: + and - zoom about the centre, the arrow keys pan.
    setFocusPolicy(Qt::StrongFocus);
}

double PictureView::fitScale() const
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return 1.0;
    // The smaller ratio keeps the whole picture in view: 2000 x 1000 in a view of 800 x 600 gives
    // min(0.4, 0.6) = 0.4. Pictures smaller than the view are enlarged.
    return std::min(double(width()) / m_image.width(), double(height()) / m_image.height());
}

void PictureView::zoomBy(double factor, QPointF anchor)
{
    const double next = std::clamp(m_scale * factor, kMinScale, kMaxScale);
    if (next == m_scale)
        return;
    // Keep the picture point under the anchor where it is.
    const QPointF centre = QPointF(width(), height()) / 2 + m_offset;
    // With the centre at x 400, the anchor at 600 and the scale going from 1 to 2, the offset
    // changes by 200 * (1 - 2) = -200. The centre moves to 200, and the point once 200 right of it
    // is now 400 right of it, still at 600. This needs the old m_scale, so the offset is updated
    // first.
    m_offset += (anchor - centre) * (1 - next / m_scale);
    m_scale = next;
    update();
}

void PictureView::setUndecodableText(const QString& text)
{
    m_undecodable = text;
    // The name is set only when there is no picture; otherwise it is cleared.
    setAccessibleName(m_image.isNull() ? text : QString());
    update();
}

void PictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) {
        if (!m_undecodable.isEmpty()) {
            painter.setPen(Qt::white);
            QFont f = font();
            f.setPixelSize(theme::type::kSubtitle);
            painter.setFont(f);
            painter.drawText(rect(), Qt::AlignCenter, m_undecodable);
        }
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double scale = fitScale() * m_scale;
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    const QPointF centre = QPointF(width(), height()) / 2 + m_offset;
    painter.drawImage(QRectF(centre - QPointF(size.width(), size.height()) / 2, size), m_image);
}

void PictureView::keyPressEvent(QKeyEvent* event)
{
    constexpr double kPanStep = 40;
    const QPointF centre = QPointF(width(), height()) / 2;
    switch (event->key()) {
    case Qt::Key_Plus:
    // Plus often shares a key with the equals sign, so this zooms in without Shift as well.
    case Qt::Key_Equal:
        zoomBy(1.2, centre);
        break;
    case Qt::Key_Minus:
        zoomBy(1 / 1.2, centre);
        break;
    case Qt::Key_Left:
        // The picture moves right to reveal what lies to its left; the other arrows work the same
        // way.
        m_offset.rx() += kPanStep;
        update();
        break;
    case Qt::Key_Right:
        m_offset.rx() -= kPanStep;
        update();
        break;
    case Qt::Key_Up:
        m_offset.ry() += kPanStep;
        update();
        break;
    case Qt::Key_Down:
        m_offset.ry() -= kPanStep;
        update();
        break;
    default:
        // Keys not used here go to the base class, which lets Escape reach the dialog.
        QWidget::keyPressEvent(event);
    }
}

void PictureView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch reports 120, so it zooms by 1.2; a finer device reporting 60 zooms by
    // the square root of 1.2, and two such events add up to one notch.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomBy(std::pow(1.2, steps), event->position());
    event->accept();
}

void PictureView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Stores the press point less the current pan, so a new drag continues from it: a press at
        // 300 with offset 50 stores 250, and moving to 320 gives offset 70.
        m_dragStart = event->position() - m_offset;
        setCursor(Qt::ClosedHandCursor);
    }
}

void PictureView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_offset = event->position() - m_dragStart;
        update();
    }
}

void PictureView::mouseReleaseEvent(QMouseEvent*)
{
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

PictureViewerDialog::PictureViewerDialog(const QByteArray& bytes, QWidget* parent)
    : QDialog(parent), m_view(new PictureView(QImage::fromData(bytes), this)),
      m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("picture-viewer"));
    // The dialog is deleted once closed, so a pointer kept to it beyond that must be guarded.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setModal(true);
    setStyleSheet(QStringLiteral("#picture-viewer { background: black; }"));
    m_close->setObjectName(QStringLiteral("picture-viewer-close"));
    ui::nameIconControl(m_close, QStringLiteral("关闭"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(40, 40);
    m_close->setStyleSheet(
        theme::sheet(QStringLiteral("QToolButton { background: white; color: black; border: none; "
                                    "border-radius: 20px; font-size: @size.sectionTitle;"
                                    " font-weight: @weight.bold; }"
                                    "QToolButton:hover { background: @outline; }"))
        + ui::focusOutlineRule(QStringLiteral("QToolButton")));
    connect(m_close, &QToolButton::clicked, this, &QDialog::accept);
    if (parent) {
        const QRect area = parent->window()->geometry();
        resize(std::max(200, area.width() - 56), std::max(200, area.height() - 56));
    } else {
        resize(900, 640);
    }
}

void PictureViewerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (parentWidget()) {
        const QRect area = parentWidget()->window()->geometry();
        // The constructor only sets a size; the position is taken here from where the parent's
        // window is at the time of showing.
        setGeometry(area.adjusted(28, 28, -28, -28));
    }
}

void PictureViewerDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_view->setGeometry(rect());
    m_close->move(width() - 12 - m_close->width(), 12);
    // The view covers the whole dialog, so the button has to stay above it to be seen and clicked.
    m_close->raise();
}

std::function<bool(const QByteArray&, const QString&)>
pictureViewerIn(QPointer<QWidget> context, std::function<void(PictureViewerDialog*)> shown)
{
    return [context, shown = std::move(shown)](const QByteArray& bytes,
                                               const QString& undecodableText) {
        // The guarded pointer turns null when the context is destroyed, and nothing is created
        // then.
        if (!context)
            return false;
        auto* dialog = new PictureViewerDialog(bytes, context);
        if (!undecodableText.isEmpty())
            dialog->view()->setUndecodableText(undecodableText);
        openDismissibleDialog(dialog);
        if (shown)
            shown(dialog);
        return true;
    };
}

}  // namespace taliro::ui
