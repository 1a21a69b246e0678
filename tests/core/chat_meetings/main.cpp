#include <QCoreApplication>
#include <QTemporaryDir>

int runChatMeetingFlowTest(int argc, char** argv);
int runGroupToolsDataTest(int argc, char** argv);
int runGroupToolsSimulatorTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // The chat state files go to a scratch data folder, never the real profile.
    QTemporaryDir profile;
    qputenv("APPDATA", profile.path().toUtf8());
    qunsetenv("LOCALAPPDATA");
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runChatMeetingFlowTest(argc, argv);
    failures += runGroupToolsDataTest(argc, argv);
    failures += runGroupToolsSimulatorTest(argc, argv);
    return failures == 0 ? 0 : 1;
}
