#pragma once

// The workspace bootstrap document as newer servers send it (rights in "workspaceAuthorization"
// and "workspaceIdentity") and the flat keys older readers and the module resolver expect.

#include "core/json/json.h"

#include <QString>
#include <QStringList>

namespace taliro {

class WorkspaceBootstrapContract
{
public:
    // Wraps the document (moved in: its nested values are not copied).
    static WorkspaceBootstrapContract fromJson(JsonObject map);

    const JsonObject& document() const { return m_map; }

    // Derived values, computed afresh on every call.
    JsonObject authorization() const;  // "workspaceAuthorization" as a map
    JsonObject identity() const;  // "workspaceIdentity" as a map
    QStringList availableModules() const;
    QStringList actionIds() const;
    QString dataScope() const;
    JsonObject resourceScope() const;
    QString roleCode() const;
    QString positionId() const;
    QString positionFamilyCode() const;
    QString positionName() const;
    QStringList subjectIds() const;

    // The document with the compatibility keys written. The rvalue form reuses the wrapped
    // document instead of copying it.
    JsonObject toCompatibleMap() const&;
    JsonObject toCompatibleMap() &&;

private:
    explicit WorkspaceBootstrapContract(JsonObject map) : m_map(std::move(map)) { }

    // A list gives the text forms of its elements ("null" for null) without the empty ones;
    // anything else an empty list.
    static QStringList strings(const JsonValue& value);

    const JsonObject* authorizationOrNull() const;
    const JsonObject* identityOrNull() const;
    static void writeCompatibleKeys(JsonObject& target, const WorkspaceBootstrapContract& source);

    JsonObject m_map;
};

// Any value in; the document with its compatibility keys out. A non-object becomes an empty
// document first.
JsonObject normalizeWorkspaceBootstrap(JsonValue document);

// The same for a document kept by its sections: the sections the compatibility keys are made of
// are read, the keys written as sections of their own. A written section equal to the one
// `previous` holds under its key is that very section, so a refetch that changed none of what
// they are made of changes none of them.
SectionedDocument normalizeWorkspaceSections(SectionedDocument document,
                                             const SectionedDocument* previous = nullptr);

}  // namespace taliro
