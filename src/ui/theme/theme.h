#pragma once

// The application's look: one stylesheet, a palette from the seed colour, and the font family.

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace taliro::ui {

namespace theme {
inline constexpr char kSeed[] = "#2563EB";            // primary blue
inline constexpr char kPageBackground[] = "#F6F4EF";
inline constexpr char kFieldFill[] = "#FCFDFF";
inline constexpr char kCardBackground[] = "#FFFFFF";
inline constexpr char kOutline[] = "#E2E8F0";         // card and idle field outline
inline constexpr char kText[] = "#0F172A";
inline constexpr char kMutedText[] = "#64748B";
inline constexpr int kFieldRadius = 12;
inline constexpr int kCardRadius = 18;
inline constexpr double kFocusOutlineWidth = 1.2;
// The outline of a focused button or painted control (2 wide, in the seed colour; dark on a
// filled button).
inline constexpr int kFocusRingWidth = 2;
inline constexpr char kFocusRingOnFilled[] = "#0F172A";
inline constexpr int kCardOutlineWidth = 1;
// Set this dynamic property to true on a QFrame to draw it as a card.
inline constexpr char kCardProperty[] = "card";

inline QColor color(const char* hex) { return QColor(QString::fromLatin1(hex)); }

// `font` at a pixel size and weight, for text a delegate paints.
inline QFont pixelFont(QFont font, int pixels, int weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}
}  // namespace theme

// The application's stylesheet.
QString styleSheet();

// Installs the palette, the stylesheet, the font (Microsoft YaHei with CJK fallbacks) and the
// accessibility rules (ui/accessibility.h).
void applyTheme(QApplication& app);

}  // namespace taliro::ui
