/*
 * Gives a page selector its qualified name as text, such as "SubjectPlanningView.delivery"; a
 * value outside the three enumerators falls past the switch and gives a null string.
 */
#include "core/subject_planning/subject_planning_view.h"

namespace taliro {

QString viewText(SubjectPlanningView view)
{
    switch (view) {
    case SubjectPlanningView::workbench:
        return QStringLiteral("SubjectPlanningView.workbench");
    case SubjectPlanningView::delivery:
        return QStringLiteral("SubjectPlanningView.delivery");
    case SubjectPlanningView::progress:
        return QStringLiteral("SubjectPlanningView.progress");
    }
    return {};
}

}  // namespace taliro
