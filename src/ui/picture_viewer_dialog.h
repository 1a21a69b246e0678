#pragma once

// A downloaded picture on a black background, filling the window but for a margin of 28; drag
// to pan, wheel to zoom between 0.5x and 6x (from the keyboard: the arrows pan, + and - zoom); a
// round close button ("关闭") 12 from the top right; Escape closes too.
// Bytes that do not decode show nothing but the close button. Opened with open(); deletes
// itself when closed.

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>

class QToolButton;

namespace taliro::ui {

class PictureView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.5;
    static constexpr double kMaxScale = 6.0;

    explicit PictureView(QImage image, QWidget* parent = nullptr);
    const QImage& image() const { return m_image; }
    double scale() const { return m_scale; }
    // Shown in white in the middle when the bytes did not decode (nothing when empty).
    void setUndecodableText(const QString& text);
    const QString& undecodableText() const { return m_undecodable; }
    // Zooms by `factor` about `anchor` (view coordinates), clamped to 0.5x..6x.
    void zoomBy(double factor, QPointF anchor);
    QPointF offset() const { return m_offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double fitScale() const;
    QImage m_image;
    QString m_undecodable;
    double m_scale = 1.0;  // relative to the picture fitted into the view
    QPointF m_offset;  // pan, in view pixels
    QPointF m_dragStart;
    bool m_dragging = false;
};

class PictureViewerDialog : public QDialog
{
    Q_OBJECT
public:
    PictureViewerDialog(const QByteArray& bytes, QWidget* parent);
    PictureView* view() const { return m_view; }
    QToolButton* closeButton() const { return m_close; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    PictureView* m_view;
    QToolButton* m_close;
};

// The viewer of `context` for the attachment opener (its PictureViewerPort): while `context`
// lives, the bytes open in a dismissible PictureViewerDialog parented to it (saying the
// undecodable text, when one is given, for bytes that do not decode), `shown` is told of the
// dialog and the port gives true; once `context` is gone it gives false.
std::function<bool(const QByteArray&, const QString&)>
pictureViewerIn(QPointer<QWidget> context, std::function<void(PictureViewerDialog*)> shown = {});

}  // namespace taliro::ui
