#pragma once

// The client's folders in a folder of the test's own (its data, configuration, cache and runtime
// folders), and no session bus, so the sealing key goes to the key file there:
//
//     m_home = std::make_unique<QTemporaryDir>();
//     taliro::testing::useTemporaryProfile(m_home->path());

#include <QByteArray>
#include <QString>

namespace taliro::testing {

inline void useTemporaryProfile(const QString& home)
{
    qputenv("APPDATA", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/runtime")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/taliro-test-bus");
}

}  // namespace taliro::testing
