#pragma once

// The composer's voice bar, shown in place of the text field while a voice message is being
// started, recorded or sent: a 50 px rounded row with the state's icon, the moving wave, the
// elapsed time ("mm:ss") and the status text. Where the status text would not fit whole beside
// them (the composer of a 1280 px window leaves about 200 px), it goes on a second line below
// icon, wave and time, and is cut only when even that line is too narrow.

#include <QColor>
#include <QString>
#include <QWidget>

namespace taliro::chat {

class ComposerVoiceBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 50;

    explicit ComposerVoiceBar(QWidget* parent = nullptr);

    void setState(bool starting, bool recording, bool sending, int seconds);

    // Sending before starting before recording.
    QColor accentColor() const;
    QString statusText() const;
    // Minutes and seconds, each two digits: 0 → "00:00", 75 → "01:15", 120 → "02:00".
    static QString timeText(int seconds);

    // Where each part is painted at `width`, and the status text as shown (cut to its room).
    struct Layout
    {
        bool twoLines = false;
        QRectF icon;
        QRectF wave;
        QRectF time;
        QRectF status;
        QString shownStatus;
    };
    Layout layoutAt(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont timeFont() const;

    bool m_starting = false;
    bool m_recording = false;
    bool m_sending = false;
    int m_seconds = 0;
};

}  // namespace taliro::chat
