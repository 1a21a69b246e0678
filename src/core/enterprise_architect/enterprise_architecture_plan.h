#pragma once

// "ArchitecturePlan 1.0": what the AI architect proposes, as a list of operations with their
// parameters, reasons and confidence. A plan changes nothing by itself; it is validated, previewed
// and only then committed.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace taliro {

struct EnterpriseArchitectureOperation
{
    QString operation_id;
    QString action_id;
    JsonObject parameters;
    QString rationale;
    double confidence = -1;
    QStringList depends_on;
    bool requires_confirmation = false;

    // Throws EnterpriseFormatException when "depends_on" is not a list or "confidence" is not a
    // number.
    static EnterpriseArchitectureOperation fromJson(const JsonObject& map);
    JsonObject toJson() const;
};

struct EnterpriseArchitecturePlan
{
    QString protocol_version;
    QString plan_id;
    QString catalog_version;
    QString mode;
    QString summary;
    QStringList assumptions;
    QStringList unresolved_questions;
    std::vector<EnterpriseArchitectureOperation> operations;
    QStringList expected_outcomes;
    QStringList risk_summary;

    // Throws EnterpriseFormatException when a text list or "operations" is present but not a
    // list, or an operation cannot be read.
    static EnterpriseArchitecturePlan fromJson(const JsonObject& map);
    JsonObject toJson() const;
};

struct EnterprisePlanValidationIssue
{
    QString code;
    QString message;

    friend bool operator==(const EnterprisePlanValidationIssue&,
                           const EnterprisePlanValidationIssue&)
        = default;
};

struct EnterprisePlanValidationResult
{
    std::vector<EnterprisePlanValidationIssue> issues;

    bool isValid() const { return issues.empty(); }
};

}  // namespace taliro
