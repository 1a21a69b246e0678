#pragma once

// The resource library, richer supervision alerts and the plans' archived files of the demo
// workspace (demo/resource_library.json merged into the bootstrap document), and the writes of
// the resource library and the plan archive.

#include "demo_workspace.h"
#include "fake_platform_server.h"

#include <QHash>
#include <QString>

#include <optional>

namespace taliro::platformsim {

// Appends the file's resources to "resourceLibrary" (each with a download under "/uploads/"),
// sets "resourceCategories", merges its risk items into "riskItems" by id (new ones appended)
// and puts "planArchiveFiles" into the named plans' "archiveFiles" (each with a download under
// "/archive-preview/"). Returns false and says why in `error` when the file cannot be read.
bool mergeResourceLibraryDemo(const QString& path, DemoWorkspace* workspace, QString* error);

// What a write changed, for the live event that announces it.
struct ResourceLibraryChange
{
    QString businessType;
    QString eventType;
    QString businessId;
    QString scope;
};

// POST "/api/plan-archive-files/<plan id>" (appends the record, keeps the file, answers the
// plan); POST "/api/resources" (every item, files kept), PUT and DELETE "/api/resources/<id>";
// POST "/api/resource-categories", PUT and DELETE "/api/resource-categories/<name>" (409 while a
// resource uses it). Nothing for any other request. `change` is set when the document changed.
std::optional<testing::FakeResponse>
resourceLibraryWrite(JsonObject& document, QHash<QString, DemoFile>& files,
                     const testing::RecordedRequest& request, const QString& userName,
                     std::optional<ResourceLibraryChange>* change);

}  // namespace taliro::platformsim
