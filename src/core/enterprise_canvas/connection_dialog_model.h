#pragma once

// The working values of the connection dialog for a new or an edited channel: the catalog
// channel, display name, the three lists, actions, multi-value fields, SLA fields and the eight
// flags, and the stored edge they make.

#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/enterprise_catalog/enterprise_channel_instance.h"
#include "core/json/json.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace taliro::canvas {

using Choices = std::vector<std::pair<QString, QString>>;  // value, shown text

const Choices& cardinalityChoices();
const Choices& routingModeChoices();
const Choices& triggerTypeChoices();
// The choices, and a stored value outside them as an extra entry of its own.
Choices choicesWith(const Choices& choices, const QString& current);
// "名称 · category" of a catalog channel.
QString catalogChannelText(const EnterpriseChannelDefinition& channel);

class ConnectionDialogModel
{
public:
    enum Flag {
        acknowledgment,
        rejection,
        review,
        escalation,
        dataMasking,
        audit,
        automation,
        humanFinal,
        flagCount
    };
    static const std::array<QString, flagCount>& flagTexts();

    // `start` is the instance the dialog starts from (the edited edge read back, or a new one
    // of `channel`).
    ConnectionDialogModel(EnterpriseChannelDefinition channel, EnterpriseChannelInstance start,
                          QString catalogVersion, bool editing);

    bool editing() const { return m_editing; }
    const EnterpriseChannelDefinition& channel() const { return m_channel; }
    const EnterpriseChannelInstance& start() const { return m_start; }
    // Makes `channel` the catalog channel; a new channel also takes its display name.
    void pickChannel(const EnterpriseChannelDefinition& channel);
    // The box under the search field: capabilities, risk and SLA lines.
    QString capabilityLine() const;
    QString riskLine() const;

    QString label;
    QString cardinality;
    QString routingMode;
    QString triggerType;
    QString forwardAction;
    QString returnAction;
    QString timeoutAction;
    QString flowItemsText;
    QString requiredFieldsText;
    QString permissionsText;
    QString escalationRolesText;
    QString responseSlaText;
    QString completionSlaText;
    std::array<bool, flagCount> flags{};

    // The instance JSON with "category" and "defaultSla".
    JsonObject result() const;

private:
    EnterpriseChannelDefinition m_channel;
    EnterpriseChannelInstance m_start;
    QString m_catalogVersion;
    bool m_editing;
};

}  // namespace taliro::canvas
