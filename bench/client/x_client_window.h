#pragma once

// The real client's window as the X server sees it, for a benchmark that drives the unmodified
// executable from outside: found by its process id, clicked and typed into through XTest, its
// drawing heard through XDamage and its pixels read with XGetImage. Xlib stays inside the .cpp
// (its macros clash with Qt's names).

#include <QImage>
#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

namespace taliro::bench {

class XClientWindow
{
public:
    ~XClientWindow();
    XClientWindow(const XClientWindow&) = delete;
    XClientWindow& operator=(const XClientWindow&) = delete;

    // The viewable top-level window of process `pid` on $DISPLAY (the largest, when it has more),
    // waited for up to `timeoutMs`; null when there is none, or the server lacks XTest or DAMAGE.
    static std::unique_ptr<XClientWindow> find(qint64 pid, int timeoutMs);

    // The window's size (its client area, without the window manager's frame).
    QSize size() const;
    // The connection's file descriptor: readable when the server has sent something.
    int fd() const;

    // The pointer moved to `at` (window coordinates), then the left button pressed and released
    // (60 ms in all, paced like a hand).
    void click(QPoint at);
    void move(QPoint at);
    // A lower-case letter typed (press and release).
    void type(char letter);
    // Ctrl+A then BackSpace: the focused text field emptied.
    void clearField();

    // The rectangles the window was drawn in (window coordinates) since the last call, read from
    // what the server has sent, without waiting.
    std::vector<QRect> takeDamage();
    // The pixels of `area` (window coordinates) as they are now.
    QImage grab(QRect area);

private:
    struct Connection;
    explicit XClientWindow(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> m_x;
};

// How many columns of `after` differ from `before` (both the same size): a typed letter changes
// several, the text cursor's blink one or two.
int changedColumns(const QImage& before, const QImage& after);

}  // namespace taliro::bench
