#pragma once

// The student plans of the demo workspace: profiles with scores and target rows for some plans,
// and the writes of the student plans page (a new trial plan, a saved form).

#include "fake_platform_server.h"
#include "subject_planning_demo.h"

#include <optional>

namespace taliro::platformsim {

// Gives the demo's plans their student profiles, target breakdowns and solution texts.
void addStudentPlanProfiles(JsonObject& document);

// POST "/api/plans" (a trial plan "新学生", put first) and PUT "/api/plans/<id>" without
// "scheduleAction" (the form merged into the plan, which is answered). Nothing for any other
// request. `change` is set when the document changed.
std::optional<testing::FakeResponse>
studentPlansWrite(JsonObject& document, const testing::RecordedRequest& request,
                  std::optional<SubjectPlanningChange>* change);

}  // namespace taliro::platformsim
