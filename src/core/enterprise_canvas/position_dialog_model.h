#pragma once

// The working state of the position dialog: the linked catalog role, title, level, department,
// staffing, members and the granted capabilities (template, modules, actions, data scope and
// resource limits), with every reaction of its controls and the result map it closes with. It
// reads the workspace document for position families, users, subjects and file categories and
// never changes the position it started from.

#include "core/enterprise_canvas/canvas_geometry.h"
#include "core/enterprise_catalog/enterprise_catalog_models.h"
#include "core/json/json.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace taliro::canvas {

// A list of texts that keeps the order of first insertion and answers membership at once.
class OrderedTextSet
{
public:
    OrderedTextSet() = default;
    explicit OrderedTextSet(const QStringList& texts);
    bool contains(const QString& text) const { return m_index.contains(text); }
    void insert(const QString& text);
    void remove(const QString& text);
    template<typename Predicate>
    void removeIf(Predicate predicate)
    {
        QStringList kept;
        for (const QString& text : m_items) {
            if (predicate(text))
                m_index.remove(text);
            else
                kept.push_back(text);
        }
        m_items = std::move(kept);
    }
    void clear();
    const QStringList& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }

private:
    QStringList m_items;
    QSet<QString> m_index;
};

// The label of a data scope ("仅本人" for unknown ones) and the scopes a template's scope allows.
QString dataScopeLabel(const QString& scope);
QStringList allowedDataScopes(const QString& templateScope);
// "A1", "A2", "B1", "B2" with their shown texts.
const std::vector<std::pair<QString, QString>>& positionLevels();
// "m·查看" for "m.view" and so on.
QString actionLabel(const QString& actionId);

// The tenant's position families as templates, "student" and "parent" dropped.
Records capabilityTemplates(const SectionedDocument& document);
// Users that may be put on a position.
Records assignableMembers(const SectionedDocument& document);
Records availableSubjects(const SectionedDocument& document);
QStringList availableFileCategories(const SectionedDocument& document);
// Pieces of the student text split at ",", "，" and line breaks, trimmed, each once.
QStringList splitStudentIds(const QString& text);

// The document a dialog model reads. A shared workspace document is kept, never copied; a
// document given as a value becomes a shared one of its own; nothing reads as an empty document.
class SharedDocument
{
public:
    SharedDocument() = default;
    SharedDocument(WorkspaceDocument document) : m_document(std::move(document)) { }
    SharedDocument(JsonObject document);

    const SectionedDocument& operator*() const;
    const SectionedDocument* operator->() const { return &**this; }

private:
    WorkspaceDocument m_document;
};

// The assignable members in the document's order: the document's own user records, each
// reached through one pointer.
class MemberList
{
public:
    std::size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    const JsonObject& operator[](std::size_t index) const { return *m_members[index]; }
    // The members as records of their own (copies).
    operator Records() const;

private:
    friend class MemberDirectory;
    std::vector<const JsonObject*> m_members;
};

// The assignable members and their display names by id. The directory shares the document and
// points into its user records and their id texts, so it copies no user and costs no string per
// user. It reads the users only as far as it is asked: opening it reads none, a list showing
// the first rows reads as far as those, a name reads up to the first member with that id. Not
// for use from several threads; it is moved, never copied.
class MemberDirectory
{
public:
    MemberDirectory() = default;
    explicit MemberDirectory(SharedDocument document);
    MemberDirectory(const MemberDirectory&) = delete;
    MemberDirectory& operator=(const MemberDirectory&) = delete;
    MemberDirectory(MemberDirectory&&) = default;
    MemberDirectory& operator=(MemberDirectory&&) = default;

    // Reads on until `count` members are found or the users end; how many are found.
    std::size_t reach(std::size_t count) const;
    // A member already found (index below what reach answered).
    const JsonObject& member(std::size_t index) const { return m_members[index]; }
    bool empty() const { return reach(1) == 0; }
    // Every member (reads all users).
    const MemberList& members() const;

    // The member's name, else account, else the id; the id itself for anyone else.
    QString name(const QString& id) const;

private:
    // Reads the document's users up to the next member and indexes its id; the id's key, or
    // nothing when the users end.
    std::optional<QByteArrayView> findNext(const JsonArray* users) const;

    // Keeps the records the members and the index point into.
    SharedDocument m_document;
    // The next user record to read.
    mutable std::size_t m_next = 0;
    mutable MemberList m_members;
    // Ids that are no text, in their text form.
    mutable std::deque<std::string> m_otherIds;
    // The first member found with each id (position + 1), by the id's UTF-8 bytes.
    mutable QHash<QByteArrayView, int> m_index;
};

class PositionDialogModel
{
public:
    PositionDialogModel(SharedDocument document, const EnterpriseCatalogSnapshot* catalog,
                        Records departments, bool allowDepartment, const JsonObject& initial);

    // Role search.
    QString roleQuery() const { return m_roleQuery; }
    void setRoleQuery(const QString& text) { m_roleQuery = text; }
    const std::optional<EnterpriseRoleDefinition>& linkedRole() const { return m_role; }
    static QString roleText(const EnterpriseRoleDefinition& role);
    QString roleIdLine() const;
    void chooseRole(const EnterpriseRoleDefinition& role);
    void clearRole();

    QString title() const { return m_title; }
    void setTitle(const QString& text) { m_title = text; }
    QString capacityText() const { return m_capacityText; }
    void setCapacityText(const QString& text) { m_capacityText = text; }

    // Levels: the four offered, and a stored other level as an extra entry.
    std::vector<std::pair<QString, QString>> levelEntries() const;
    QString level() const { return m_level; }
    void setLevel(const QString& level) { m_level = level; }

    bool allowDepartment() const { return m_allowDepartment; }
    // "总部/暂不分组" (empty value) and one entry per department.
    std::vector<std::pair<QString, QString>> departmentEntries() const;
    QString shownDepartmentId() const;
    void setDepartment(const QString& id) { m_departmentId = id; }

    const MemberDirectory& directory() const { return m_directory; }
    bool hasMember(const QString& id) const { return m_members.contains(id); }
    void setMember(const QString& id, bool on);
    // The member row's subtitle: title, else role, else "员工", " · ", department, else "未分组".
    static QString memberSubtitle(const JsonObject& user);

    const Records& templates() const { return m_templates; }
    // "暂不授予业务能力" (empty value) and one entry per template.
    std::vector<std::pair<QString, QString>> templateEntries() const;
    const JsonObject* templateFor(const QString& code) const;
    const JsonObject* selectedTemplate() const { return templateFor(m_templateCode); }
    QString shownTemplateCode() const;
    void chooseTemplate(const QString& code);

    QStringList dataScopeEntries() const;
    QString shownDataScope() const;
    void setDataScope(const QString& scope) { m_dataScope = scope; }

    QStringList templateModules() const;
    bool hasModule(const QString& module) const { return m_modules.contains(module); }
    void setModule(const QString& module, bool on);
    const QStringList& modules() const { return m_modules.items(); }
    bool hasAction(const QString& action) const { return m_actions.contains(action); }
    void setAction(const QString& action, bool on);

    const Records& subjects() const { return m_subjects; }
    bool hasSubject(const QString& id) const { return m_subjectIds.contains(id); }
    void setSubject(const QString& id, bool on);
    const QStringList& fileCategories() const { return m_fileCategories; }
    bool hasCategory(const QString& category) const { return m_categories.contains(category); }
    void setCategory(const QString& category, bool on);
    QString studentText() const { return m_studentText; }
    void setStudentText(const QString& text) { m_studentText = text; }

    // The result map of "确认"; nothing while the trimmed title is empty.
    std::optional<JsonObject> result() const;

private:
    Records m_departments;
    bool m_allowDepartment;
    MemberDirectory m_directory;
    Records m_templates;
    Records m_subjects;
    QStringList m_fileCategories;

    QString m_roleQuery;
    QString m_roleId;
    std::optional<EnterpriseRoleDefinition> m_role;
    QString m_title;
    QString m_capacityText;
    QString m_level;
    QString m_departmentId;
    OrderedTextSet m_members;
    QString m_templateCode;
    OrderedTextSet m_modules;
    OrderedTextSet m_actions;
    QString m_dataScope;
    OrderedTextSet m_subjectIds;
    OrderedTextSet m_categories;
    QString m_studentText;
};

}  // namespace taliro::canvas
