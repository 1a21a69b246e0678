#pragma once

// Teacher reports, training records and score announcements of the demo workspace
// (demo/tutoring_records.json merged into the bootstrap document), and the writes of the
// training and announcements pages.

#include "demo_workspace.h"
#include "fake_platform_server.h"

#include <QString>

#include <optional>

namespace taliro::platformsim {

// Merges "teacherReports", "trainingRecords" and "globalAnnouncements" of `path` into the
// workspace and enables the finance and teacher-training modules for the tenant (settings and
// authorisation alike). Returns false and says why in `error` when the file cannot be read.
bool mergeTutoringRecordsDemo(const QString& path, DemoWorkspace* workspace, QString* error);

// What a write changed, for the live event that announces it.
struct TutoringRecordChange
{
    QString businessType;
    QString eventType;
    QString businessId;
    QString scope;  // the document key that changed
};

// POST "/api/training-records", PUT "/api/training-records/<id>"; POST "/api/announcements",
// PUT and DELETE "/api/announcements/<id>". Nothing for any other request. `change` is set
// when the document changed.
std::optional<testing::FakeResponse>
tutoringRecordsWrite(JsonObject& document, const testing::RecordedRequest& request,
                     std::optional<TutoringRecordChange>* change);

}  // namespace taliro::platformsim
