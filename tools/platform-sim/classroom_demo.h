#pragma once

// The writes of the online classroom in the demo workspace: assignments published, submitted and
// reviewed, and lesson feedback drafts saved and sent.

#include "demo_workspace.h"
#include "fake_platform_server.h"
#include "subject_planning_demo.h"

#include <QHash>

#include <optional>

namespace taliro::platformsim {

// POST "/api/assignments/<plan id>", PUT "/api/assignments/<plan id>/<id>", POST
// "/api/lesson-feedbacks" and PUT "/api/lesson-feedbacks/<id>"; nothing for any other request.
// Files of a request are kept as downloads. `change` is set when the document changed.
std::optional<testing::FakeResponse> classroomWrite(JsonObject& document,
                                                    QHash<QString, DemoFile>& files,
                                                    const testing::RecordedRequest& request,
                                                    std::optional<SubjectPlanningChange>* change);

}  // namespace taliro::platformsim
