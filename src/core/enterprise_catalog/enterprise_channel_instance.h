#pragma once

// One business channel between two positions of the architecture document, in typed form. The
// stored edge is toJson() of this record plus the display keys "category" and "defaultSla".

#include "core/enterprise_catalog/architecture_palette.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/json/json.h"

#include <QString>
#include <QStringList>

namespace taliro {

// Everything the channel dialog edits, with the values a new channel starts from.
struct EnterpriseChannelFields
{
    QString channelCatalogId;
    QString catalogVersion;
    QString categoryId;
    QString label = QStringLiteral("业务通道");
    QString arrowType = QStringLiteral("forward");
    QString cardinality = QStringLiteral("one_to_one");
    QString routingMode = QStringLiteral("direct");
    QString triggerType = QStringLiteral("manual");
    QStringList capabilities;
    QStringList payloadTypes;
    QString forwardAction;
    QString returnAction;
    QStringList flowItems;
    QStringList requiredFields;
    QStringList permissions;
    QString riskLevel = QStringLiteral("low");
    bool requiresResponse = false;
    bool acknowledgmentRequired = false;
    bool rejectionAllowed = false;
    bool reviewRequired = false;
    qint64 responseSlaMinutes = 0;
    qint64 completionSlaMinutes = 0;
    QString timeoutAction;
    bool escalationEnabled = false;
    QStringList escalationRoleIds;
    bool dataMaskingEnabled = false;
    bool auditEnabled = true;
    bool automationEnabled = false;
    bool humanFinalConfirmation = false;
};

struct EnterpriseChannelInstance : EnterpriseChannelFields
{
    QString id;
    QString sourceNodeId;
    QString targetNodeId;
    QString sourcePort = QStringLiteral("right");
    QString targetPort = QStringLiteral("left");
    QString color = QLatin1String(architecture_palette::kDataChannel);
    bool tenantIsolated = true;

    // Reads an edge record. Throws EnterpriseFormatException when a list key holds a value that
    // is not a list; everything else falls back to the defaults above.
    static EnterpriseChannelInstance fromJson(const JsonObject& map);

    // A new channel of a catalog type between two positions. Its response time comes from the
    // type's "default_sla" text ("4小时", "2 days", "30"): the first run of digits, times 60 for
    // hours or 1440 for days, held at the end of the 64-bit range; no digits gives 0.
    struct DefinitionArguments
    {
        const EnterpriseChannelDefinition& definition;
        QString id;
        QString sourceNodeId;
        QString targetNodeId;
        QString sourcePort;
        QString targetPort;
        QString color;
        QString catalogVersion;
    };
    static EnterpriseChannelInstance fromDefinition(const DefinitionArguments& arguments);

    using EditableFields = EnterpriseChannelFields;
    // Keeps id, ends, ports, colour and tenant isolation; takes every other field from `fields`.
    EnterpriseChannelInstance copyWith(const EditableFields& fields) const;

    // The 38 keys of the stored form, in their fixed order.
    JsonObject toJson() const;
};

}  // namespace taliro
