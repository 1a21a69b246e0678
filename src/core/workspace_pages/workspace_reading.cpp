#include "core/workspace_pages/workspace_reading.h"

#include "core/json/lenient.h"

#include <QSet>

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

std::size_t appendRows(std::vector<WorkspaceRow>& rows, const JsonValue& value,
                       WorkspaceRow (*makeRow)(const JsonObject&))
{
    const auto objects = maps(value);
    rows.reserve(rows.size() + objects.size());
    for (const auto* object : objects)
        rows.push_back(makeRow(*object));
    return objects.size();
}

const JsonObject& mapOf(const JsonValue& value)
{
    static const JsonObject kEmpty;
    if (const auto* object = value.if_object())
        return *object;
    return kEmpty;
}

QString valueForm(const JsonObject& object, Keys keys, const QString& fallback)
{
    for (const auto key : keys) {
        const JsonValue& value = field(object, key);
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
    return kLabels.value(code, code);
}

}  // namespace taliro::workspace_pages
