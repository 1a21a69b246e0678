/*
 * Lists two test classes by name for one executable.
 */
#include "test_classes.h"

int runScreenFitTest(int argc, char** argv);
int runListRowsTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // No QApplication here: runScreenFitTest calls useTheTestScreen before creating its own.
    return taliro::testing::runTestClass(
        argc, argv, {{"ScreenFitTest", runScreenFitTest}, {"ListRowsTest", runListRowsTest}});
}
