#pragma once

// The view selectors the module page switch passes to the tutoring pages.

#include <QString>

namespace taliro {

// The workbench page of "subject_planning.workbench", ".delivery" and ".progress".
enum class SubjectPlanningView { workbench, delivery, progress };
// The page of "subject_planning.supervision" and ".resources".
enum class SubjectPlanningOperationsView { supervision, resources };
// The page of "subject_planning.reports" and ".finance".
enum class SubjectPlanningReportsView { reports, finance };

// "SubjectPlanningView.workbench" ...
QString viewText(SubjectPlanningView view);

}  // namespace taliro
