#pragma once

// The tutoring part of the demo workspace: subjects, student plans with their lessons and payment
// orders, feedbacks, risk items and the organisation's payment methods (demo/subject_planning.json
// merged into the bootstrap document), and the writes of the subject-planning workbench.

#include "demo_workspace.h"
#include "fake_platform_server.h"

#include <QHash>
#include <QString>

#include <optional>

namespace taliro::platformsim {

// Merges `path` into the workspace. A plan of the file whose id is already in "plans" replaces
// that plan's keys it names; other plans are appended. Also names the teacher of each
// availability slot and authorises exactly the tenant's enabled modules. Returns false and says
// why in `error` when the file cannot be read.
bool mergeSubjectPlanningDemo(const QString& path, DemoWorkspace* workspace, QString* error);

// What a write changed, for the live event that announces it.
struct SubjectPlanningChange
{
    QString businessType;
    QString eventType;
    QString businessId;
};

// POST "/api/payment-orders/<plan id>" ("create", "finance", "schedule") and PUT
// "/api/plans/<plan id>" with "scheduleAction". Nothing for any other request. `change` is set
// when the document changed.
std::optional<testing::FakeResponse>
subjectPlanningWrite(JsonObject& document, QHash<QString, DemoFile>& files,
                     const testing::RecordedRequest& request,
                     std::optional<SubjectPlanningChange>* change);

}  // namespace taliro::platformsim
