/*
 * Runs five test groups in turn under one QCoreApplication and adds up what they return. A failing
 * group does not stop the later ones, and the process exits with 0 when the sum is 0.
 */
#include <QCoreApplication>

int runAiRecordsTest(int argc, char** argv);
int runAiReplyStreamReaderTest(int argc, char** argv);
int runKestrovaAiServiceTest(int argc, char** argv);
int runAiAssistantControllerTest(int argc, char** argv);
int runAiManagementTest(int argc, char** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runAiRecordsTest(argc, argv);
    failures += runAiReplyStreamReaderTest(argc, argv);
    failures += runKestrovaAiServiceTest(argc, argv);
    failures += runAiAssistantControllerTest(argc, argv);
    failures += runAiManagementTest(argc, argv);
    return failures == 0 ? 0 : 1;
}
