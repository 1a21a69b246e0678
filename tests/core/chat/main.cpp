/*
 * Runs the chat test classes one after another in one process, through run functions declared here
 * by hand. They share one scratch profile, so a state file left by one class is still there for
 * the next.
 */
#include <QCoreApplication>
#include <QTemporaryDir>

int runWorkspaceConversationTest(int argc, char** argv);
int runChatLocalStateTest(int argc, char** argv);
int runChatControllerTest(int argc, char** argv);
int runChatSimulatorTest(int argc, char** argv);
int runChatDerivedTest(int argc, char** argv);
int runChatSendingTest(int argc, char** argv);
int runChatActionsTest(int argc, char** argv);
int runChatLocalMarksTest(int argc, char** argv);
int runChatMessageSearchTest(int argc, char** argv);
int runChatVoiceRecordingTest(int argc, char** argv);
int runChatLoadsTest(int argc, char** argv);
int runChatSelectionTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // The chat state files go to a scratch data folder, never the real profile.
    QTemporaryDir profile;
    // Set before the application object and the first test exist, so no path is worked out from
    // the real environment.
    qputenv("APPDATA", profile.path().toUtf8());
    qunsetenv("LOCALAPPDATA");
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QCoreApplication app(argc, argv);

    int failures = 0;
    failures += runWorkspaceConversationTest(argc, argv);
    failures += runChatLocalStateTest(argc, argv);
    failures += runChatControllerTest(argc, argv);
    failures += runChatSimulatorTest(argc, argv);
    failures += runChatDerivedTest(argc, argv);
    failures += runChatSendingTest(argc, argv);
    failures += runChatActionsTest(argc, argv);
    failures += runChatLocalMarksTest(argc, argv);
    failures += runChatMessageSearchTest(argc, argv);
    failures += runChatVoiceRecordingTest(argc, argv);
    failures += runChatLoadsTest(argc, argv);
    failures += runChatSelectionTest(argc, argv);
    // The sum is reduced to 0 or 1 because some platforms keep only the low eight bits of an exit
    // code, where 256 failures would read as success.
    return failures == 0 ? 0 : 1;
}
