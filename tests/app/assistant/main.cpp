/*
 * Gives both assistant test classes to one runner, each name paired with its entry function.
 */
#include "test_classes.h"

int runAssistantRootTest(int argc, char** argv);
int runAssistantFitTest(int argc, char** argv);

int main(int argc, char** argv)
{
    return taliro::testing::runTestClass(
        argc, argv,
        {{"AssistantRootTest", runAssistantRootTest}, {"AssistantFitTest", runAssistantFitTest}});
}
