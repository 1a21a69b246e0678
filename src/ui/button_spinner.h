#pragma once

// A spinner in place of a button's icon (or its label) while something runs: the button keeps
// its size, enablement and accessible name; on stop the icon and the label come back.
//
//     auto* spinner = new ui::ButtonSpinner(button, 18, Qt::white);
//     spinner->setRunning(sending);

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractButton;

namespace taliro::ui {

class ButtonSpinner : public QObject
{
    Q_OBJECT
public:
    // Owned by `button`. `size` is the spinner's diameter in logical pixels.
    ButtonSpinner(QAbstractButton* button, int size, QColor color);

    void setRunning(bool running);
    bool isRunning() const { return m_running; }

private:
    void tick();

    QPointer<QAbstractButton> m_button;
    int m_size;
    QColor m_color;
    QTimer m_timer;
    bool m_running = false;
    int m_angle = 0;
    QIcon m_icon;
    QSize m_iconSize;
    QString m_text;
};

}  // namespace taliro::ui
