/*
 * Runs three Qt Test suites in one process, after pointing the runtime and cache folders at a
 * temporary one.
 */
#include <QCoreApplication>
#include <QTemporaryDir>

int runServerImageFetchTest(int argc, char** argv);
int runReplyReadingTest(int argc, char** argv);
int runUploadProgressTest(int argc, char** argv);

int main(int argc, char** argv)
{
    // Downloads land in a scratch folder, never the real profile's.
    QTemporaryDir profile;
    qputenv("XDG_RUNTIME_DIR", profile.path().toUtf8());
    qputenv("XDG_CACHE_HOME", profile.path().toUtf8());
    QCoreApplication app(argc, argv);

    int failures = 0;
    failures += runServerImageFetchTest(argc, argv);
    failures += runReplyReadingTest(argc, argv);
    failures += runUploadProgressTest(argc, argv);
    // An exit status often keeps only 8 bits, where 256 failures would read as 0.
    return failures == 0 ? 0 : 1;
}
