/*
 * Passes the command line to runTestClass with a table pairing class names with run functions.
 */
#include "test_classes.h"

int runJsonTest(int argc, char** argv);
int runSectionedDocumentTest(int argc, char** argv);

int main(int argc, char** argv)
{
    return taliro::testing::runTestClass(
        argc, argv,
        {{"JsonTest", runJsonTest}, {"SectionedDocumentTest", runSectionedDocumentTest}});
}
