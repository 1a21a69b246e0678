/*
 * Turns the JSON text of one stream block into an immutable event, or into nothing when the block
 * cannot be used. tryParse rejects bad text and a missing id first; only then do the type and the
 * scopes get their defaults, so a poor scope list never costs the event.
 */
#include "core/realtime/realtime_event.h"

#include "core/json/json.h"

#include <QSet>

#include <utility>

namespace taliro {

namespace {

QStringList refreshScopesOf(const JsonValue& value)
{
    // The list keeps the order, the set only answers whether a scope was seen: "b", " a ", "b"
    // gives "b", "a".
    QStringList scopes;
    if (const JsonArray* list = arrayOrNull(value)) {
        QSet<QString> seen;
        for (const JsonValue& element : *list) {
            const QString scope = textOf(element).trimmed();
            if (scope.isEmpty() || seen.contains(scope))
                continue;
            seen.insert(scope);
            scopes.push_back(scope);
        }
    }
    if (scopes.isEmpty())
        scopes.push_back(QStringLiteral("bootstrap"));
    return scopes;
}

}  // namespace

RealtimeEvent::RealtimeEvent(QString eventId, QString businessType, QStringList refreshScopes)
    : m_eventId(std::move(eventId)), m_businessType(std::move(businessType)),
      m_refreshScopes(std::move(refreshScopes))
{ }

std::optional<RealtimeEvent> RealtimeEvent::tryParse(const QString& data, const QString& streamId)
{
    const QByteArray utf8 = data.toUtf8();
    const auto parsed
        = tryParseJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!parsed)
        return std::nullopt;
    const JsonObject* object = objectOrNull(*parsed);
    if (!object)
        return std::nullopt;

    // Only null falls back to the stream's id: an eventId of blanks trims to nothing and drops the
    // event, even with a usable streamId.
    const JsonValue& idValue = field(*object, "eventId");
    const QString eventId = (idValue.is_null() ? streamId : textOf(idValue)).trimmed();
    if (eventId.isEmpty())
        return std::nullopt;

    const JsonValue& typeValue = field(*object, "businessType");
    // Not trimmed, unlike the id, while isChatMessageMutation compares exactly.
    QString businessType = typeValue.is_null() ? QStringLiteral("system") : textOf(typeValue);

    return RealtimeEvent(eventId, std::move(businessType),
                         refreshScopesOf(field(*object, "refreshScopes")));
}

bool RealtimeEvent::isChatMessageMutation() const
{
    return m_businessType == QLatin1String("group-messages")
        || m_businessType == QLatin1String("groupMessages")
        || m_businessType == QLatin1String("direct-messages")
        || m_businessType == QLatin1String("directMessages");
}

}  // namespace taliro
