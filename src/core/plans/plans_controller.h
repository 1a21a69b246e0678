#pragma once

// The state of the student plans page without widgets: the plans of the document, the search
// over name, grade and status, the selected plan, and the writes whose replies go into a copy of
// the document the page holds when the reply arrives (never one captured before the wait), handed
// to the root through `onChanged` without a refetch.

#include "core/api/page_operations.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace taliro {
class PageWriter;
}

namespace taliro::plans {

class PlansController : public QObject
{
    Q_OBJECT
public:
    using ChangedFunction = std::function<void(SectionedDocument)>;

    // What the root hands the list: the document, the POST of new trial plans, and where the
    // changes of the writes go (the root keeps the document it is handed as it is).
    struct Inputs
    {
        WorkspaceDocument document;
        PostOp post;
        ChangedFunction onChanged;
    };

    explicit PlansController(QObject* parent = nullptr);

    void setInputs(Inputs inputs);

    const WorkspaceDocument& document() const { return m_document; }
    // The maps of "plans" (entries that are no maps read as empty maps).
    const std::vector<const JsonObject*>& plans() const { return m_plans; }
    // Indexes into plans() that the search keeps, in order.
    const std::vector<int>& shownRows() const { return m_shown; }
    void setSearch(const QString& text);
    const QString& search() const { return m_query; }

    const std::optional<QString>& selectedPlanId() const { return m_selectedPlanId; }
    // The first plan of the whole list with the selected id (also when the search hides it).
    const JsonObject* selectedPlan() const;
    void select(const QString& planId);
    bool isBusy() const;

    // POST "/api/plans" for a trial plan; the reply goes first and is selected.
    QCoro::Task<void> createTrialPlan();
    // A plan the server answered: replaces every plan with its id in the current document.
    void applySavedPlan(const JsonObject& reply);

Q_SIGNALS:
    void plansChanged();
    void shownChanged();
    void selectionChanged();
    void busyChanged(bool busy);
    void notice(const QString& text);

private:
    void readPlans();
    void filter();
    void ensureSelection();
    // The reply of the trial plan's POST, put first into the document held now.
    void adoptTrialPlan(const JsonObject& reply);

    PageWriter* m_writer;
    WorkspaceDocument m_document;
    ChangedFunction m_onChanged;
    std::vector<const JsonObject*> m_plans;
    std::vector<QString> m_haystacks;  // name + grade + status, lower-cased, per plan
    std::vector<int> m_shown;
    QString m_query;
    std::optional<QString> m_selectedPlanId;
};

// The change that replaces the document's "plans" by `plans` (the other sections stay as the
// document holding them has them by then).
SectionedDocument withPlans(JsonArray plans);

}  // namespace taliro::plans
