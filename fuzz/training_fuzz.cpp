// Feeds arbitrary workspace documents to the training page's readers and checks that
//  - reading never crashes or trips a sanitizer;
//  - every training record gives one card, and the records kept point into the document;
//  - a record's edit values are the six results in the dialog's order, and the update body made
//    from them carries them and the hours unchanged;
//  - hours read from a text read again the same from their own digits, and a record's path is
//    the records' path and one segment.
//
// Input: the document's bytes; the same bytes as text are read as hours and used as an id.

#include "core/json/lenient.h"
#include "core/training/training_records.h"

#include "fuzz_json.h"
#include "fuzz_target.h"

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(training_fuzz)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto hours = training::parseHoursText(text)) {
        if (training::parseHoursText(QString::number(*hours)) != hours)
            fail("hours read from their own digits differ");
    }
    if (const auto path = training::recordPath(text)) {
        const QString prefix = QStringLiteral("/api/training-records/");
        if (!path->startsWith(prefix) || path->mid(prefix.size()).contains(u'/')
            || path->contains(u'?') || path->contains(u'#'))
            fail("a record's path is not one segment under the records' path");
    }

    std::optional<JsonObject> read = fuzz::answerObject(data, size);
    if (!read)
        return 0;
    const SectionedDocument document(std::move(*read));
    const training::TrainingView view = training::trainingView(document);
    if (view.cards.size() != view.records.size())
        fail("cards and records differ in number");
    if (view.canCreate && !view.canManage)
        fail("creating without managing");
    if (view.subjects.empty() || !view.subjects.front().value.isEmpty())
        fail("the subjects do not start with the one to be decided");
    const JsonArray* stored = field(document, "trainingRecords").if_array();
    for (std::size_t i = 0; i < view.records.size(); ++i) {
        const JsonObject* record = view.records[i];
        bool inDocument = false;
        for (std::size_t k = 0; stored && k < stored->size() && !inDocument; ++k)
            inDocument = (*stored)[k].if_object() == record;
        if (!inDocument)
            fail("a record that is not the document's");
        const auto values = training::editValues(*record);
        const auto& fields = training::trainingFields();
        if (values.size() != fields.size())
            fail("edit values are not one for each result");
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (values[k].first != QLatin1String(fields[k].key))
                fail("edit values out of the dialog's order");
        }
        const qint64 hours = training::recordHours(*record);
        if (view.cards[i].hours != hours)
            fail("the card's hours differ from the record's");
        const JsonObject body = training::updateBody(values, hours);
        if (body.size() != values.size() + 1 || field(body, "teachingHours") != JsonValue(hours))
            fail("the update body lost a value");
        for (const auto& [key, value] : values) {
            if (textValue(field(body, key.toStdString())) != value.trimmed())
                fail("the update body changed a value");
        }
    }
    training::trainingUserChoices(document);
    return 0;
}
