// Finds and loads the multimedia module: beside the client executable, else where the build put
// it (tests and benchmarks run from their own folders).

#include "platform/gui/multimedia/multimedia_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLoggingCategory>

#include <optional>

#ifndef TALIRO_MULTIMEDIA_MODULE_BUILT
#error "TALIRO_MULTIMEDIA_MODULE_BUILT must name the built multimedia module"
#endif

namespace taliro::multimedia {

namespace {

Q_LOGGING_CATEGORY(lcMultimedia, "taliro.multimedia")

const Module* load()
{
    const QString fileName = QStringLiteral(TALIRO_MULTIMEDIA_MODULE_BUILT).section(u'/', -1);
    QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(fileName),
                           QStringLiteral(TALIRO_MULTIMEDIA_MODULE_BUILT)};
    candidates.removeDuplicates();
    QStringList failures;
    for (const QString& path : candidates) {
        if (!QFile::exists(path))
            continue;
        QLibrary library(path);
        // Kept loaded for the life of the process: its objects live in the client's.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        const auto entry = reinterpret_cast<ModuleEntry>(library.resolve(kModuleEntry));
        if (!entry) {
            failures.append(library.errorString());
            continue;
        }
        const Module* module = entry();
        if (module && module->version == kModuleVersion)
            return module;
        failures.append(QStringLiteral("%1 is of another version").arg(path));
    }
    qCWarning(lcMultimedia).noquote()
        << QStringLiteral("No voice playback and no camera: the multimedia module %1")
               .arg(failures.isEmpty() ? QStringLiteral("was not found (%1)")
                                             .arg(candidates.join(QStringLiteral(", ")))
                                       : failures.join(QStringLiteral("; ")));
    return nullptr;
}

}  // namespace

const Module* module()
{
    static const Module* const loaded = load();
    return loaded;
}

}  // namespace taliro::multimedia
