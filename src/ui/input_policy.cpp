/*
 * Sets up accessibility and the wheel guard in one call.
 */
#include "ui/input_policy.h"

#include "ui/accessibility.h"
#include "ui/wheel_guard.h"

namespace taliro::ui {

void installInputPolicy()
{
    installAccessibility();
    installWheelGuard();
}

}  // namespace taliro::ui
