/*
 * Reads loosely shaped JSON into texts and object pointers, and turns a list plan into rows. A
 * plan is filled through add, which records where each batch of entries ends and which maker
 * belongs to it; makeRows later uses those ends to find the maker for any position. Pointers from
 * maps lead into the value that was read, so it must outlive them.
 */
#include "core/workspace_pages/workspace_reading.h"

#include "core/json/lenient.h"

#include <QSet>

#include <algorithm>

namespace taliro::workspace_pages {

std::vector<const JsonObject*> maps(const JsonValue& value)
{
    std::vector<const JsonObject*> out;
    if (const auto* array = value.if_array()) {
        out.reserve(array->size());
        for (const auto& element : *array) {
            if (const auto* object = element.if_object())
                out.push_back(object);
        }
    }
    return out;
}

std::size_t WorkspaceListPlan::add(const std::vector<const JsonObject*>& more, RowMaker make)
{
    entries.insert(entries.end(), more.begin(), more.end());
    // The end is taken after the insertion: adding 2 and then 3 entries gives the ends 2 and 5.
    // Empty batches get no run, which keeps the ends strictly ascending for the search in
    // makeRows. Entries put into the public vector directly would have no maker.
    if (!more.empty())
        m_runs.push_back(Run{entries.size(), std::move(make)});
    return more.size();
}

std::size_t WorkspaceListPlan::makeRows(std::size_t next, std::size_t count,
                                        std::vector<WorkspaceRow>& rows) const
{
    const std::size_t end = std::min(entries.size(), next + count);
    // Finds the first run ending beyond `next`. With ends 2 and 5, next 2 and count 2 start in the
    // second run, make rows 2 and 3 and return 4. At the end of the entries no run is found, but
    // the loop does not start either.
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), next,
                                [](std::size_t at, const Run& r) { return at < r.end; });
    for (; next < end; ++next) {
        while (run->end <= next)
            ++run;
        rows.push_back(run->make(*entries[next]));
    }
    return next;
}

WorkspaceListContent WorkspaceListPlan::content() const
{
    WorkspaceListContent content{title, subtitle, emptyText, {}};
    content.rows.reserve(entries.size());
    makeRows(0, entries.size(), content.rows);
    return content;
}

const JsonObject& mapOf(const JsonValue& value)
{
    // Static so that the returned reference stays valid after the call.
    static const JsonObject kEmpty;
    if (const auto* object = value.if_object())
        return *object;
    return kEmpty;
}

QString valueForm(const JsonObject& object, Keys keys, const QString& fallback)
{
    for (const auto key : keys) {
        const JsonValue& value = field(object, key);
        // Only null moves on to the next key; an empty string ends the search and is returned.
        if (value.is_null())
            continue;
        return textOf(value);
    }
    return fallback;
}

QString text(const JsonObject& object, Keys keys, const QString& fallback)
{
    for (const auto key : keys) {
        QString value = textValue(field(object, key));
        if (!value.isEmpty())
            return value;
    }
    return fallback;
}

QString parts(const JsonObject& object, Keys keys)
{
    QStringList taken;
    for (const auto key : keys) {
        const QString value = textValue(field(object, key));
        // "A", "A", "B" becomes "A · B"; the comparison is case-sensitive, so "PDF" and "pdf" both
        // stay.
        if (!value.isEmpty() && !taken.contains(value))
            taken.append(value);
    }
    return taken.join(QStringLiteral(" · "));
}

bool isTrue(const JsonValue& value)
{
    return value.is_bool() && value.get_bool();
}

bool isArchitectureChannelEntry(const JsonObject& entry)
{
    return valueForm(entry, {"kind"}) == QLatin1String("architecture_channel");
}

QString joinNonEmpty(const std::vector<QString>& texts, const QString& separator)
{
    QString out;
    for (const auto& piece : texts) {
        if (piece.isEmpty())
            continue;
        // Written only once something precedes it, so skipped pieces leave no stray separator.
        if (!out.isEmpty())
            out += separator;
        out += piece;
    }
    return out;
}

QString displayName(const JsonObject& user)
{
    return text(user, {"name", "displayName", "nickname", "account"}, QStringLiteral("未命名用户"));
}

QString channelActionLabel(const QString& code)
{
    static const QHash<QString, QString> kLabels{
        {QStringLiteral("acknowledge"), QStringLiteral("接收")},
        {QStringLiteral("reject"), QStringLiteral("退回")},
        {QStringLiteral("complete"), QStringLiteral("提交完成")},
        {QStringLiteral("review"), QStringLiteral("复核通过")},
        {QStringLiteral("final_confirm"), QStringLiteral("最终确认")},
        {QStringLiteral("escalate"), QStringLiteral("升级处理")},
    };
    // The code doubles as the default value, so an action without a label still has a text to
    // show.
    return kLabels.value(code, code);
}

}  // namespace taliro::workspace_pages
