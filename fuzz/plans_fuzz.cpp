// Feeds arbitrary workspace documents to the plan editor's readers and checks that
//  - opening any plan of the document in the form never crashes or trips a sanitizer;
//  - the form always has the nine subject rows and at least one target row, and a grade of its
//    band; a target row saved and read again is the row as it was read;
//  - an archived file's title shows no bidirectional control (a stored empty name stays empty:
//    only a missing one falls back), and a typed archive path has no quote left.
//
// Input: the document's bytes; the same bytes as text are a grade, a band and an archive path.

#include "core/attachments/file_types.h"
#include "core/plans/plan_archive_controller.h"
#include "core/plans/plan_form_draft.h"

#include "fuzz_json.h"
#include "fuzz_target.h"

#include <algorithm>

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(plans_fuzz)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& band : {text, plans::kHighSchool, plans::kMiddleSchool}) {
        if (!plans::grades(band).contains(plans::validGrade(text, band)))
            fail("a grade that is not one of its band's");
    }
    const QString path = plans::cleanedArchivePath(text);
    if (path.contains(u'"'))
        fail("a cleaned path keeps a quote");

    std::optional<JsonObject> read = fuzz::answerObject(data, size);
    if (!read)
        return 0;
    const SectionedDocument document(std::move(*read));
    plans::subjectChoices(document);
    const JsonArray* list = field(document, "plans").if_array();
    for (std::size_t i = 0; list && i < list->size(); ++i) {
        const JsonObject* plan = (*list)[i].if_object();
        if (!plan)
            continue;
        const plans::PlanFormDraft draft(*plan, document);
        if (draft.scoreRows.size() != 9 || draft.targetRows.empty())
            fail("the form lacks its subject rows or a target row");
        if (!plans::grades(draft.gradeBand()).contains(draft.grade()))
            fail("the form's grade is not one of its band's");
        for (const plans::TargetRowDraft& row : draft.targetRows) {
            const JsonObject saved = row.toJson();
            if (plans::TargetRowDraft::fromMap(saved).toJson() != saved)
                fail("a target row saved and read again changed");
        }
        draft.saveBody(*plan);
        for (const plans::ArchiveTile& tile : plans::archiveTiles(*plan)) {
            const auto bidi = [](QChar ch) { return isBidiControl(ch.unicode()); };
            if (std::any_of(tile.title.cbegin(), tile.title.cend(), bidi)
                || tile.subtitle.isEmpty())
                fail("an archived file shown with a bidirectional control or without its kind");
        }
    }
    return 0;
}
