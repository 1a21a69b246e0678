#pragma once

// A surface the media engine renders into. Each view gets an id from a process-wide counter
// (from 1), announces it once through viewCreated, queued after it is first shown, and can be
// found by that id while it lives. Without a picture it paints a dark surface with a hint.

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace taliro {

class TrtcVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit TrtcVideoView(QWidget* parent = nullptr);
    ~TrtcVideoView() override;

    int viewId() const { return m_viewId; }
    static TrtcVideoView* find(int viewId);

    void setFrame(const QImage& frame);
    // Drops the picture and shows `text` (empty: a plain dark surface).
    void setPlaceholder(const QString& text);
    QString placeholder() const { return m_placeholder; }
    bool hasFrame() const { return !m_frame.isNull(); }

Q_SIGNALS:
    void viewCreated(int viewId);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_viewId;
    bool m_announced = false;
    QImage m_frame;
    QString m_placeholder;
};

}  // namespace taliro
