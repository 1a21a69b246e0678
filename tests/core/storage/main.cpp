/*
 * Runs both storage test classes in one program; the second runs even when the first fails, and
 * any failure gives exit code 1.
 */
#include <QCoreApplication>

int runSecureSessionStoreTest(int argc, char** argv);
int runPrivateFilesTest(int argc, char** argv);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runSecureSessionStoreTest(argc, argv);
    failures += runPrivateFilesTest(argc, argv);
    return failures == 0 ? 0 : 1;
}
