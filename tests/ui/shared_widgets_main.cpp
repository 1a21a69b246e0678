/*
 * Maps each test class's name to its run function and leaves the running to runTestClass.
 */
#include "test_classes.h"

int runSharedWidgetsTest(int argc, char** argv);
int runFocusOutlineTest(int argc, char** argv);

int main(int argc, char** argv)
{
    return taliro::testing::runTestClass(
        argc, argv,
        {{"SharedWidgetsTest", runSharedWidgetsTest}, {"FocusOutlineTest", runFocusOutlineTest}});
}
