#pragma once

// The application object as the client sets it up at start: the theme (its looks) and the input
// policy (keyboard, wheel and accessibility rules).
//
//     void initTestCase() { taliro::testing::setUpAsTheClient(*qApp); }

#include "ui/input_policy.h"
#include "ui/theme/theme.h"

#include <QApplication>

namespace taliro::testing {

inline void setUpAsTheClient(QApplication& app)
{
    ui::applyTheme(app);
    ui::installInputPolicy();
}

}  // namespace taliro::testing
