/*
 * Pairs two test class names with their run functions; runTestClass's result becomes the exit
 * code.
 */
#include "test_classes.h"

int runAppRootTest(int argc, char** argv);
int runLiveEventMemoryTest(int argc, char** argv);

int main(int argc, char** argv)
{
    return taliro::testing::runTestClass(
        argc, argv,
        {{"AppRootTest", runAppRootTest}, {"LiveEventMemoryTest", runLiveEventMemoryTest}});
}
