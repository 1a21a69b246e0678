#include <QCoreApplication>
#include <QTemporaryDir>

int runChatVoiceFlowTest(int argc, char** argv);
int runChatVoiceSimulatorTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // State files and recordings go to a scratch data folder, never the real profile.
    QTemporaryDir profile;
    qputenv("APPDATA", profile.path().toUtf8());
    qunsetenv("LOCALAPPDATA");
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QCoreApplication app(argc, argv);

    int failures = 0;
    failures += runChatVoiceFlowTest(argc, argv);
    failures += runChatVoiceSimulatorTest(argc, argv);
    return failures == 0 ? 0 : 1;
}
