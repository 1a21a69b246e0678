#pragma once

// The application's widget style: Fusion, with the theme's focus outline (ui/accessibility.h) as
// the one sign of where the keyboard is. Fusion marks a control that has the keyboard's focus on
// its own, with a box inside it (push buttons, tool buttons, check boxes, tabs, list rows) and a
// highlighted button frame or check box indicator; beside the outline the theme drew, a control
// wore both. This style draws none of Fusion's marks: where a control asks for its focus box, it
// draws the theme's outline instead, along the edge of a button (dark on a filled one, as on the
// theme's filled buttons) and around a list's row.
//
// A style sheet rule that draws a control's focus look itself (focusOutlineRule() and the other
// rules that set a focused control's border) says "outline: none": the control then asks for no
// box at all.

#include <QProxyStyle>

namespace taliro::ui {

class ThemeStyle : public QProxyStyle
{
public:
    // Over `base` (Fusion when null); takes it.
    explicit ThemeStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    // Draws `element` from a copy of `option` (when it is an Option) without the keyboard state.
    template<typename Option>
    bool drawOutsideKeyboardState(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const;
};

}  // namespace taliro::ui
