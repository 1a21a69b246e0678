/*
 * Keeps a process-wide table from view id to live widget, so code that holds only an id can reach
 * the surface through find(). The constructor enters the view and the destructor takes it out. A
 * view shows either a frame or a placeholder: setting one clears the other and asks for a repaint,
 * and paintEvent() draws whichever is there.
 */
#include "platform/gui/trtc_video_view.h"

#include "ui/glyph_icons.h"
#include "ui/theme/theme.h"

#include <QHash>
#include <QMetaObject>
#include <QPainter>

namespace taliro {

namespace {

int g_nextViewId = 1;

QHash<int, TrtcVideoView*>& registry()
{
    static QHash<int, TrtcVideoView*> views;
    return views;
}

}  // namespace

TrtcVideoView::TrtcVideoView(QWidget* parent) : QWidget(parent), m_viewId(g_nextViewId++)
{
    registry().insert(m_viewId, this);
    // Qt no longer clears the background, so paintEvent() has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 40);
}

TrtcVideoView::~TrtcVideoView()
{
    // Without this find() would hand out a dangling pointer.
    registry().remove(m_viewId);
}

TrtcVideoView* TrtcVideoView::find(int viewId)
{
    return registry().value(viewId, nullptr);
}

void TrtcVideoView::setFrame(const QImage& frame)
{
    m_frame = frame;
    m_placeholder.clear();
    update();
}

void TrtcVideoView::setPlaceholder(const QString& text)
{
    m_frame = QImage();
    m_placeholder = text;
    update();
}

void TrtcVideoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again after each hide; the id is announced for the first one only.
    if (m_announced)
        return;
    m_announced = true;
    QPointer<TrtcVideoView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                Q_EMIT self->viewCreated(self->m_viewId);
        },
        Qt::QueuedConnection);
}

void TrtcVideoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::theme::color(ui::theme::room::kVideoBackdrop));
    if (!m_frame.isNull()) {
        // Fits the whole picture and centres it: a 1280x720 frame in a 640x480 view becomes
        // 640x360, with 60 pixels of backdrop above and below.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                           scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_frame);
        return;
    }
    if (m_placeholder.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // A third of the shorter side, at most 56. In a 640x360 view the circle is 56 wide and starts
    // at y = 180 - 28 - 14 = 138; the 14 pixels of lift make room for the text below.
    const int d = qMin(56, qMin(width(), height()) / 3);
    const QRect circle(width() / 2 - d / 2, height() / 2 - d / 2 - 14, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::theme::color(ui::theme::room::kVideoPlate, 24));
    painter.drawEllipse(circle);
    // The crossed-out camera inside the circle: no picture from this camera.
    ui::paintGlyph(painter, QRectF(circle).adjusted(d / 4.0, d / 4.0, -d / 4.0, -d / 4.0),
                   ui::Glyph::videoOff, ui::theme::color(ui::theme::room::kVideoGlyph));
    painter.setPen(ui::theme::color(ui::theme::room::kVideoLabel));
    QFont font = painter.font();
    font.setPixelSize(ui::theme::type::kSmall);
    painter.setFont(font);
    painter.drawText(QRect(0, circle.bottom() + 8, width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                     m_placeholder);
}

}  // namespace taliro
