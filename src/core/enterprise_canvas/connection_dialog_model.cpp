/*
 * Turns a stored channel instance into the plain strings and booleans that the connection dialog
 * edits, and turns them back into edge JSON. The constructor fills the public fields from the
 * start instance, pickChannel may swap the catalog channel at any time in between, and result
 * reads whatever the fields hold when it is called. What the user types comes from those fields,
 * while category, arrow, risk, capabilities and payload types come from the catalog channel picked
 * last. The choice lists pair a stored value with its shown text.
 */
#include "core/enterprise_canvas/connection_dialog_model.h"

#include "core/enterprise_canvas/architecture_edit_rules.h"
#include "core/json/numbers.h"

namespace taliro::canvas {

namespace {

// Surrounding blanks are dropped, and text that does not parse as a whole number counts as 0, so "
// 30 " gives 30 and an emptied SLA field gives 0 instead of an error.
qint64 minutesOf(const QString& text)
{
    return parseWholeNumber(QStringView(text).trimmed()).value_or(0);
}

}  // namespace

const Choices& cardinalityChoices()
{
    // The first string of a pair is what the model stores and result writes out, so changing one
    // would leave saved edges with a value outside the list. The second string is only shown.
    static const Choices kChoices{{QStringLiteral("one_to_one"), QStringLiteral("一对一")},
                                  {QStringLiteral("one_to_many"), QStringLiteral("一对多")},
                                  {QStringLiteral("many_to_one"), QStringLiteral("多对一")},
                                  {QStringLiteral("many_to_many"), QStringLiteral("多对多")},
                                  {QStringLiteral("broadcast"), QStringLiteral("广播")},
                                  {QStringLiteral("subscription"), QStringLiteral("订阅")}};
    return kChoices;
}

const Choices& routingModeChoices()
{
    static const Choices kChoices{{QStringLiteral("direct"), QStringLiteral("直接路由")},
                                  {QStringLiteral("conditional"), QStringLiteral("条件路由")},
                                  {QStringLiteral("role_pool"), QStringLiteral("岗位池分配")},
                                  {QStringLiteral("round_robin"), QStringLiteral("轮询分配")}};
    return kChoices;
}

const Choices& triggerTypeChoices()
{
    static const Choices kChoices{{QStringLiteral("manual"), QStringLiteral("人工触发")},
                                  {QStringLiteral("event"), QStringLiteral("业务事件")},
                                  {QStringLiteral("schedule"), QStringLiteral("定时触发")},
                                  {QStringLiteral("api"), QStringLiteral("API事件")},
                                  {QStringLiteral("ai_tool"), QStringLiteral("AI工具调用")}};
    return kChoices;
}

// Works on a copy because the lists above are shared statics. With the six cardinalities and a
// stored "custom", the copy has seven entries, the last showing "custom" as its own text.
Choices choicesWith(const Choices& choices, const QString& current)
{
    Choices out = choices;
    // An empty current value is also outside the lists, so it too gets an entry, with empty text.
    if (std::none_of(out.begin(), out.end(),
                     [&current](const auto& c) { return c.first == current; }))
        out.emplace_back(current, current);
    return out;
}

QString catalogChannelText(const EnterpriseChannelDefinition& channel)
{
    return channel.display_name + QStringLiteral(" · ") + channel.category_id;
}

const std::array<QString, ConnectionDialogModel::flagCount>& ConnectionDialogModel::flagTexts()
{
    // The order must follow the Flag enum, since a text and its boolean share one index. A missing
    // text would still compile and leave an empty string at the end of the array.
    static const std::array<QString, flagCount> kTexts{
        QStringLiteral("接收确认"),   QStringLiteral("允许退回/驳回"), QStringLiteral("需要复核"),
        QStringLiteral("超时升级"),   QStringLiteral("数据脱敏"),      QStringLiteral("审计日志"),
        QStringLiteral("允许自动化"), QStringLiteral("人工最终确认")};
    return kTexts;
}

ConnectionDialogModel::ConnectionDialogModel(EnterpriseChannelDefinition channel,
                                             EnterpriseChannelInstance start,
                                             QString catalogVersion, bool editing)
    : m_channel(std::move(channel)), m_start(std::move(start)),
      m_catalogVersion(std::move(catalogVersion)), m_editing(editing)
{
    // Reads go through m_start because the start parameter has already been moved from at this
    // point.
    const EnterpriseChannelInstance& s = m_start;
    label = s.label;
    cardinality = s.cardinality;
    routingMode = s.routingMode;
    triggerType = s.triggerType;
    forwardAction = s.forwardAction;
    returnAction = s.returnAction;
    timeoutAction = s.timeoutAction;
    // Lists are edited as text with one entry per line. result splits them again through
    // channelValues.
    flowItemsText = s.flowItems.join(u'\n');
    requiredFieldsText = s.requiredFields.join(u'\n');
    permissionsText = s.permissions.join(u'\n');
    escalationRolesText = s.escalationRoleIds.join(u'\n');
    responseSlaText = QString::number(s.responseSlaMinutes);
    completionSlaText = QString::number(s.completionSlaMinutes);
    // Positional, in the order of the Flag enum. result reads the same slots by name, so a new
    // flag has to be added at the same place here, in the enum and in flagTexts.
    flags = {s.acknowledgmentRequired, s.rejectionAllowed,      s.reviewRequired,
             s.escalationEnabled,      s.dataMaskingEnabled,    s.auditEnabled,
             s.automationEnabled,      s.humanFinalConfirmation};
}

void ConnectionDialogModel::pickChannel(const EnterpriseChannelDefinition& channel)
{
    // Only the catalog side changes: choices, actions, list texts, SLA texts and flags keep what
    // the user entered. When an existing edge is edited its label stays too, so a name given
    // earlier survives a change of channel.
    m_channel = channel;
    if (!m_editing)
        label = channel.display_name;
}

QString ConnectionDialogModel::capabilityLine() const
{
    // At most the first six capabilities are shown; mid copes with a shorter list. The saved edge
    // still gets all of them.
    return QStringLiteral("能力：") + m_channel.capabilities.mid(0, 6).join(QStringLiteral("、"));
}

QString ConnectionDialogModel::riskLine() const
{
    return QStringLiteral("风险：") + m_channel.risk_level + QStringLiteral(" · 默认SLA：")
        + (m_channel.default_sla.isEmpty() ? QStringLiteral("未设置") : m_channel.default_sla);
}

JsonObject ConnectionDialogModel::result() const
{
    // A label of blanks only counts as no label, and the catalog display name is stored in its
    // place.
    const QString name = label.trimmed();
    // The copy is made from m_start, which itself stays unchanged, so result can be called
    // repeatedly while the dialog is open. Designated initialisers must keep the declaration order
    // of the struct, so a new field goes at its declared place and not at the end.
    const EnterpriseChannelInstance saved = m_start.copyWith({
        .channelCatalogId = m_channel.id,
        .catalogVersion = m_catalogVersion,
        .categoryId = m_channel.category_id,
        .label = name.isEmpty() ? m_channel.display_name : name,
        .arrowType = m_channel.default_arrow,
        .cardinality = cardinality,
        .routingMode = routingMode,
        .triggerType = triggerType,
        .capabilities = m_channel.capabilities,
        .payloadTypes = m_channel.payload_types,
        .forwardAction = forwardAction.trimmed(),
        .returnAction = returnAction.trimmed(),
        .flowItems = channelValues(flowItemsText),
        .requiredFields = channelValues(requiredFieldsText),
        .permissions = channelValues(permissionsText),
        .riskLevel = m_channel.risk_level,
        .requiresResponse = m_channel.requires_response,
        .acknowledgmentRequired = flags[acknowledgment],
        .rejectionAllowed = flags[rejection],
        .reviewRequired = flags[review],
        .responseSlaMinutes = minutesOf(responseSlaText),
        .completionSlaMinutes = minutesOf(completionSlaText),
        .timeoutAction = timeoutAction.trimmed(),
        .escalationEnabled = flags[escalation],
        .escalationRoleIds = channelValues(escalationRolesText),
        .dataMaskingEnabled = flags[dataMasking],
        .auditEnabled = flags[audit],
        .automationEnabled = flags[automation],
        .humanFinalConfirmation = flags[humanFinal],
    });
    JsonObject out = saved.toJson();
    // These two keys are set after toJson because they are derived from the catalog channel and
    // not from the form. Setting them replaces an entry of the same name.
    out["category"] = fromQString(visualCategoryForCatalog(m_channel.category_id));
    out["defaultSla"] = fromQString(m_channel.default_sla);
    return out;
}

}  // namespace taliro::canvas
