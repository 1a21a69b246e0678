#include <QCoreApplication>
#include <QTemporaryDir>

int runEventStreamParserTest(int argc, char** argv);
int runRealtimeEventTest(int argc, char** argv);
int runRealtimeClientTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // Keep the real profile untouched: the cursor file goes to a scratch data folder.
    QTemporaryDir profile;
    qputenv("APPDATA", profile.path().toUtf8());
    qputenv("XDG_DATA_HOME", profile.path().toUtf8());
    QCoreApplication app(argc, argv);

    int failures = 0;
    failures += runEventStreamParserTest(argc, argv);
    failures += runRealtimeEventTest(argc, argv);
    failures += runRealtimeClientTest(argc, argv);
    return failures == 0 ? 0 : 1;
}
