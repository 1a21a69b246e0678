#pragma once

// Simple outline icons drawn with QPainter at any size: the module icons (looked up by their
// Material-style names) and the shell's own controls.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace taliro::ui {

enum class Glyph {
    chat,
    contacts,
    task,
    bell,
    grid,
    sparkle,
    person,
    people,
    approval,
    video,
    calendar,
    calendarCheck,
    folder,
    campaign,
    tree,
    dashboard,
    school,
    flag,
    route,
    classroom,
    progress,
    warning,
    book,
    chart,
    money,
    bulb,
    apps,
    lock,
    logout,
    back,
    sync,
    cloudCheck,
    cloudOff,
    file,
    timerOff,
    // Meetings
    login,
    record,
    stop,
    videoFile,
    checkCircle,
    screenShare,
    copy,
    callEnd,
    microphoneOff,
    videoOff,
    personAdd,
    power,
    forwardToInbox,
    monitor,
    appWindow,
    // Chat
    search,
    more,
    close,
    plus,
    microphone,
    star,
    pin,
    bellOff,
    forward,
    errorCircle,
    // Files and records
    upload,
    edit,
    trash,
    attach,
    label,
    // Voice messages
    send,
    // AI workspace
    pinFilled,
    archive,
    unarchive,
    admin,
};

// `color` for the normal (off) state, `selectedColor` for the checked (on) state.
QIcon glyphIcon(Glyph glyph, const QColor& color, const QColor& selectedColor);
QIcon glyphIcon(Glyph glyph, const QColor& color);

// Draws `glyph` in `color` into the largest square centred in `box`; the painter's state is kept.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);

// The glyph for a module's icon name ("chat_bubble_outline", "people_alt_outlined" ...); names
// it does not know get a generic one.
Glyph glyphForIconName(const QString& iconName);

}  // namespace taliro::ui
