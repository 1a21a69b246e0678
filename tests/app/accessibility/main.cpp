/*
 * Pairs each test class name with its runner; the result of runTestClass becomes the exit code.
 */
#include "test_classes.h"

int runAccessibilityTest(int argc, char** argv);
int runFocusTest(int argc, char** argv);

int main(int argc, char** argv)
{
    return taliro::testing::runTestClass(
        argc, argv, {{"AccessibilityTest", runAccessibilityTest}, {"FocusTest", runFocusTest}});
}
