#pragma once

// Where a test writes the screenshots a person looks at: TALIRO_SCREENSHOT_DIR when set, else
// "screenshots" in the test's scratch folder; made when missing.

#include <QDir>
#include <QString>

namespace taliro::testing {

inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("TALIRO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("TALIRO_TEST_TMP", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

}  // namespace taliro::testing
