#pragma once

// The organisation's score announcements ("喜报") as the announcements page reads and writes
// them: who manages them, which are published, what the carousel and the management cards show,
// the dialog's checks and body, and the carousel's next page. Pure functions.

#include "core/json/json.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace taliro::announcements {

bool managesAnnouncements(const QString& role);

struct CelebrationCard
{
    QString id;
    QString title;  // "🏆 🎆 " + title + " 🎉"
    QString text;
    QString date;
    int palette = 0;  // index modulo 4 of the gradient pair

    friend bool operator==(const CelebrationCard&, const CelebrationCard&) = default;
};

enum class AnnouncementAction { edit, publish, retract, remove };

struct ManagementCard
{
    QString id;
    QString title;
    QString status;  // "published", "retracted", else a draft
    QString statusLabel;  // "已发布", "已撤回", "草稿"
    QString details;  // subject · score text · date
    QString description;
    std::array<AnnouncementAction, 3> actions{};  // 编辑, 发布 or 撤回, 删除

    friend bool operator==(const ManagementCard&, const ManagementCard&) = default;
};

struct AnnouncementSubject
{
    QString id;
    QString name;

    friend bool operator==(const AnnouncementSubject&, const AnnouncementSubject&) = default;
};

struct AnnouncementsView
{
    bool canManage = false;
    // All, in order; they point into the document the view was read from, which whoever keeps
    // the view keeps with it.
    std::vector<const JsonObject*> announcements;
    std::vector<CelebrationCard> published;
    std::vector<ManagementCard> cards;  // one per announcement
    std::vector<AnnouncementSubject> subjects;  // without paused ones
    bool canCreate() const { return canManage && !subjects.empty(); }
    // The record with the id `id` (the first, as its card is); null when there is none.
    const JsonObject* announcement(const QString& id) const;
};

AnnouncementsView announcementsView(const SectionedDocument& document);

// The carousel's next page: (index + 1) mod n for two or more published announcements,
// otherwise the index stays.
int nextCarouselIndex(int index, int publishedCount);

QString actionText(AnnouncementAction action);
QString actionValue(AnnouncementAction action);  // "edit", "publish", "retract", "delete"

// "未填写成绩对比" unless both scores are stored; else "80 → 92（提高 12）".
QString scoreText(const JsonObject& announcement);

// True for an empty text and for a whole or decimal number (after trimming).
bool validOptionalScore(const QString& text);

// The calendar date the stored "date" names as written (a time and a zone do not move it);
// nothing when it does not read as an ISO 8601 date or date-time.
std::optional<QDate> storedDate(const JsonValue& value);
// "2024-03-05"
QString dateText(const QDate& date);

// The dialog's subject to start with: the stored one when still offered, else the first.
QString initialSubjectId(const JsonObject* announcement,
                         const std::vector<AnnouncementSubject>& subjects);

struct AnnouncementForm
{
    QString studentName;
    QString subjectId;
    QString originalScore;
    QString newScore;
    QString description;
    QDate date;
};

// The red text of a form that cannot be sent, or nothing.
std::optional<QString> formError(const AnnouncementForm& form);
// The dialog's text map in order; "status" the stored one ("draft" for a new announcement).
JsonObject formBody(const AnnouncementForm& form, const JsonObject* announcement);

// "/api/announcements/" + the id as one path segment; nothing for an id that cannot be one.
std::optional<QString> announcementPath(const QString& id);

inline constexpr char16_t kScoreError[] = u"成绩必须是数字；未知成绩请留空，不能按 0 自动生成";
inline constexpr char16_t kNameError[] = u"请填写学生姓名";
inline constexpr char16_t kMissingIdText[] = u"记录缺少有效编号";

}  // namespace taliro::announcements
