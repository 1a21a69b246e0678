/*
 * Turns announcement records into display texts and cards, and an edited form into a request's
 * body and path. announcementsView walks the document: subjects that are not paused become
 * choices, each record becomes a management card, and those counted as published also get a
 * celebration card. The view keeps pointers to the records, so the document must outlive it
 * unchanged. On the way back, formError has to pass before formBody is used, because formBody
 * checks nothing itself.
 */
#include "core/announcements/announcement_rules.h"

#include "core/api/path_segment.h"
#include "core/json/lenient.h"
#include "core/json/record_readers.h"
#include "core/json/numbers.h"

#include <QRegularExpression>

#include <algorithm>

namespace taliro::announcements {

namespace {

using records::map;
using records::maps;
using records::text;

// The id of an announcement, as its cards carry it.
QString announcementId(const JsonObject& announcement)
{
    // Shared by the cards and the lookup, so both compare ids in the same text form.
    return text(field(announcement, "id"));
}

}  // namespace

// The match is exact and case-sensitive; an empty or unknown role may not manage.
bool managesAnnouncements(const QString& role)
{
    return role == QLatin1String("tenant_admin") || role == QLatin1String("admin")
        || role == QLatin1String("backend_dispatcher");
}

AnnouncementsView announcementsView(const SectionedDocument& document)
{
    AnnouncementsView view;
    view.canManage = managesAnnouncements(text(field(map(field(document, "user")), "role")));
    for (const JsonObject* subject : maps(field(document, "subjects"))) {
        // Only "paused" hides a subject; one without a status stays selectable.
        if (text(field(*subject, "status")) == QLatin1String("paused"))
            continue;
        view.subjects.push_back({text(field(*subject, "id")),
                                 text(field(*subject, "name"), QStringLiteral("未命名学科"))});
    }
    const auto announcements = maps(field(document, "globalAnnouncements"));
    view.announcements = announcements;
    view.cards.reserve(announcements.size());
    for (const JsonObject* announcement : announcements) {
        const QString id = announcementId(*announcement);
        if (text(field(*announcement, "status"), QStringLiteral("published"))
            == QLatin1String("published")) {
            CelebrationCard card;
            card.id = id;
            card.title = QStringLiteral("🏆 🎆 ")
                + text(field(*announcement, "title"), QStringLiteral("学习喜报"))
                + QStringLiteral(" 🎉");
            card.text
                = text(field(*announcement, "text"), QStringLiteral("取得阶段进步，继续保持！"));
            // Falls back to "at" only when "date" is null; an empty date text stays empty.
            card.date = text(field(*announcement, "date").is_null() ? field(*announcement, "at")
                                                                    : field(*announcement, "date"));
            // Taken before the card is added, so the first card gets 0, the fourth 3 and the fifth
            // 0 again. Unpublished records in between do not shift the sequence.
            card.palette = int(view.published.size() % 4);
            view.published.push_back(std::move(card));
        }
        ManagementCard card;
        card.id = id;
        card.title = text(field(*announcement, "title"), QStringLiteral("未命名喜报"));
        card.status = text(field(*announcement, "status"), QStringLiteral("draft"));
        // A status other than the two named here is labelled as a draft, and below it gets the
        // publish action.
        card.statusLabel = card.status == QLatin1String("published") ? QStringLiteral("已发布")
            : card.status == QLatin1String("retracted")              ? QStringLiteral("已撤回")
                                                                     : QStringLiteral("草稿");
        // Scores of 60 and 75 with a stored improvement of 15 give "数学 · 60 → 75（提高 15） · " and
        // then the date.
        card.details = text(field(*announcement, "subjectName"), QStringLiteral("未指定学科"))
            + QStringLiteral(" · ") + scoreText(*announcement) + QStringLiteral(" · ")
            + text(field(*announcement, "date"), QStringLiteral("未设置日期"));
        card.description = text(field(*announcement, "description"));
        // Publish and retract exclude each other, and a retracted announcement can be published
        // again.
        card.actions = {AnnouncementAction::edit,
                        card.status == QLatin1String("published") ? AnnouncementAction::retract
                                                                  : AnnouncementAction::publish,
                        AnnouncementAction::remove};
        view.cards.push_back(std::move(card));
    }
    return view;
}

// Returns the first match when ids repeat and null when there is none. The pointer refers to the
// document's own record, so it is valid only as long as that is.
const JsonObject* AnnouncementsView::announcement(const QString& id) const
{
    const auto found
        = std::find_if(announcements.begin(), announcements.end(),
                       [&id](const JsonObject* record) { return announcementId(*record) == id; });
    return found == announcements.end() ? nullptr : *found;
}

int nextCarouselIndex(int index, int publishedCount)
{
    // With no card or a single one there is nothing to turn to. This also keeps a count of zero
    // away from the remainder below.
    if (publishedCount < 2)
        return index;
    const int next = (index + 1) % publishedCount;
    // The remainder takes the sign of its left side, so a negative index needs lifting: index -5
    // of 3 gives -4 % 3 = -1 and then 2. An index too large wraps: 7 of 3 gives 2.
    return next < 0 ? next + publishedCount : next;
}

QString actionText(AnnouncementAction action)
{
    // Without a default branch, compilers can warn when a new action has no text. A value outside
    // the enumeration gives an empty text.
    switch (action) {
    case AnnouncementAction::edit:
        return QStringLiteral("编辑");
    case AnnouncementAction::publish:
        return QStringLiteral("发布");
    case AnnouncementAction::retract:
        return QStringLiteral("撤回");
    case AnnouncementAction::remove:
        return QStringLiteral("删除");
    }
    return {};
}

// These words differ from the enumerators in one place, remove being "delete", so they cannot be
// derived from the names.
QString actionValue(AnnouncementAction action)
{
    switch (action) {
    case AnnouncementAction::edit:
        return QStringLiteral("edit");
    case AnnouncementAction::publish:
        return QStringLiteral("publish");
    case AnnouncementAction::retract:
        return QStringLiteral("retract");
    case AnnouncementAction::remove:
        return QStringLiteral("delete");
    }
    return {};
}

QString scoreText(const JsonObject& announcement)
{
    const JsonValue& original = field(announcement, "originalScore");
    const JsonValue& current = field(announcement, "newScore");
    // Tests for null and not for zero, so a score of 0 is still shown as a comparison.
    if (original.is_null() || current.is_null())
        return QStringLiteral("未填写成绩对比");
    const JsonValue& improvement = field(announcement, "improvement");
    // The improvement is shown as stored and never computed: 60 and 75 without one read "60 →
    // 75（提高 -）".
    return textOf(original) + QStringLiteral(" → ") + textOf(current) + QStringLiteral("（提高 ")
        + (improvement.is_null() ? QStringLiteral("-") : textOf(improvement))
        + QStringLiteral("）");
}

// Blank input passes because a score may be left out. Otherwise it only has to parse as a decimal
// number; no range is checked.
bool validOptionalScore(const QString& value)
{
    const QString trimmed = value.trimmed();
    return trimmed.isEmpty() || parseDecimalNumber(QStringView(trimmed)).has_value();
}

std::optional<QDate> storedDate(const JsonValue& value)
{
    // The calendar date as written, before any time or zone.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:$|[T ]))"));
    // After the day must come the end, a "T" or a space, so a longer run of digits is refused
    // instead of being cut.
    const QRegularExpressionMatch match = pattern.match(textValue(value));
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    // The pattern checks digits only; this refuses month 13 or 30 February.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Pads with zeros to the form storedDate reads: year 7, month 3, day 5 gives "0007-03-05". An
// invalid date gives zeros, which storedDate refuses.
QString dateText(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Keeps the announcement's subject only while it is among those offered. If it is not, for
// instance because a paused subject was left out, the first one is preselected; null stands for a
// new announcement, and an empty list gives an empty id.
QString initialSubjectId(const JsonObject* announcement,
                         const std::vector<AnnouncementSubject>& subjects)
{
    if (announcement) {
        const QString stored = text(field(*announcement, "subjectId"));
        for (const AnnouncementSubject& subject : subjects)
            if (subject.id == stored)
                return stored;
    }
    return subjects.empty() ? QString() : subjects.front().id;
}

// Reports one error at a time, the name before the scores; no value means the form passed. Subject
// and date are not examined.
std::optional<QString> formError(const AnnouncementForm& form)
{
    if (form.studentName.trimmed().isEmpty())
        return QString::fromUtf16(kNameError);
    if (!validOptionalScore(form.originalScore) || !validOptionalScore(form.newScore))
        return QString::fromUtf16(kScoreError);
    return std::nullopt;
}

JsonObject formBody(const AnnouncementForm& form, const JsonObject* announcement)
{
    JsonObject body;
    body["studentName"] = jsonText(form.studentName.trimmed());
    body["subjectId"] = jsonText(form.subjectId);
    // Scores travel as trimmed text, so one left out is sent as an empty string and not as null.
    body["originalScore"] = jsonText(form.originalScore.trimmed());
    body["newScore"] = jsonText(form.newScore.trimmed());
    body["description"] = jsonText(form.description.trimmed());
    body["date"] = jsonText(dateText(form.date));
    // An edit sends the stored status back, so saving neither publishes nor retracts; a new
    // announcement begins as a draft.
    body["status"]
        = jsonText(announcement ? text(field(*announcement, "status"), QStringLiteral("draft"))
                                : QStringLiteral("draft"));
    return body;
}

std::optional<QString> announcementPath(const QString& id)
{
    // Encoding keeps the id within one path segment. No value means the id was refused, and the
    // caller has no path to send to.
    const auto segment = encodePathSegment(id);
    if (!segment)
        return std::nullopt;
    return QStringLiteral("/api/announcements/") + *segment;
}

}  // namespace taliro::announcements
