#include "ui/theme/theme_style.h"

#include "ui/accessibility.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <type_traits>
#include <cstdlib>

namespace taliro::ui {

namespace {

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue())
        < 48;
}

// The outline's colour on a control filled with `fill`: dark on the accent (a filled button),
// else the accent.
QColor outlineColour(const QColor& fill)
{
    if (fill.alpha() > 127
        && (near(fill, theme::color(theme::kSeed))
            || near(fill, theme::color(theme::kAccentStrong))))
        return theme::color(theme::kFocusRingOnFilled);
    return theme::color(theme::kSeed);
}

}  // namespace

ThemeStyle::ThemeStyle(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion")))
{ }

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_FrameFocusRect: {
        // As Fusion's box: only while the window is in its keyboard state.
        if (!option || !(option->state & State_KeyboardFocusChange))
            return;
        QRectF box = option->rect;
        QColor colour = theme::color(theme::kSeed);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            box = button->rect();
            // A style sheet's background is the palette's button colour.
            colour = outlineColour(option->palette.color(QPalette::Button));
        }
        paintFocusOutline(*painter, box, std::min<qreal>(theme::kFieldRadius, box.height() / 2),
                          colour);
        return;
    }
    default:
        break;
    }
    // Fusion also marks a focused button's frame and a check box's indicator in the highlight
    // colour while the window is in its keyboard state: drawn as outside it, the outline says it.
    if (option && (option->state & State_KeyboardFocusChange)
        && (drawOutsideKeyboardState<QStyleOptionButton>(element, option, painter, widget)
            || drawOutsideKeyboardState<QStyleOptionToolButton>(element, option, painter, widget)
            || drawOutsideKeyboardState<QStyleOption>(element, option, painter, widget)))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

template<typename Option>
bool ThemeStyle::drawOutsideKeyboardState(PrimitiveElement element, const QStyleOption* option,
                                          QPainter* painter, const QWidget* widget) const
{
    // A plain option only when it is one: a copy of part of a larger one would lose the rest.
    const Option* typed = qstyleoption_cast<const Option*>(option);
    if (!typed
        || (std::is_same_v<Option, QStyleOption> && option->type != QStyleOption::SO_Default))
        return false;
    Option plain(*typed);
    plain.state &= ~State_KeyboardFocusChange;
    QProxyStyle::drawPrimitive(element, &plain, painter, widget);
    return true;
}

}  // namespace taliro::ui
