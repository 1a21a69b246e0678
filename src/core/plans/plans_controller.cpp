/*
 * Keeps the plan list, its search result and the selection in step with the document the page was
 * last given. setInputs() takes a document, readPlans() derives the plan pointers and search texts
 * from it, filter() derives the shown indexes, and ensureSelection() picks a plan if none is
 * selected yet. Writes do not touch the held document: they build a new "plans" section and hand
 * it to `onChanged`, and the lists change once a new document comes back through setInputs().
 */
#include "core/plans/plans_controller.h"

#include "core/api/page_writer.h"
#include "core/app_exception.h"
#include "core/json/lenient.h"

namespace taliro::plans {

namespace {

// Gives entries that are no maps an address to point at that outlives any document.
const JsonObject& emptyObject()
{
    static const JsonObject empty;
    return empty;
}

}  // namespace

SectionedDocument withPlans(JsonArray plans)
{
    SectionedDocument changes;
    changes.set("plans", adoptSection(JsonValue(std::move(plans))));
    return changes;
}

PlansController::PlansController(QObject* parent) : QObject(parent), m_writer(new PageWriter(this))
{
    connect(m_writer, &PageWriter::busyChanged, this, &PlansController::busyChanged);
    connect(m_writer, &PageWriter::notice, this, &PlansController::notice);
}

void PlansController::setInputs(Inputs inputs)
{
    // No refresh: the reply goes into the document here.
    PageOperations operations;
    operations.post = std::move(inputs.post);
    m_writer->setOperations(std::move(operations), {});
    m_onChanged = std::move(inputs.onChanged);
    // The operations above are replaced even when the document is the same, but the lists are
    // rebuilt only for a different one. A null document always goes on, so that the lists are
    // emptied.
    if (inputs.document == m_document && inputs.document)
        return;
    m_document = std::move(inputs.document);
    // m_plans points into the document, so it has to be rebuilt as soon as the document is
    // replaced.
    readPlans();
    Q_EMIT plansChanged();
    filter();
}

void PlansController::readPlans()
{
    m_plans.clear();
    m_haystacks.clear();
    if (!m_document)
        return;
    if (const JsonArray* list = arrayOrNull(field(*m_document, "plans"))) {
        m_plans.reserve(list->size());
        m_haystacks.reserve(list->size());
        for (const JsonValue& entry : *list) {
            const JsonObject* plan = objectOrNull(entry);
            // Keeping a placeholder instead of skipping the entry leaves the indexes equal to
            // positions in the document's list, and m_haystacks parallel to m_plans.
            if (!plan)
                plan = &emptyObject();
            m_plans.push_back(plan);
            // The three texts are joined without a separator: name "Li" with grade "初一" is
            // searched as "li初一" followed by the status.
            m_haystacks.push_back((textValue(field(*plan, "studentName"))
                                   + textValue(field(*plan, "grade"))
                                   + textValue(field(*plan, "status")))
                                      .toLower());
        }
    }
}

void PlansController::setSearch(const QString& text)
{
    const QString query = text.trimmed().toLower();
    if (query == m_query)
        return;
    m_query = query;
    filter();
}

void PlansController::filter()
{
    std::vector<int> shown;
    shown.reserve(m_plans.size());
    for (int i = 0; i < int(m_plans.size()); ++i) {
        if (m_query.isEmpty() || m_haystacks[size_t(i)].contains(m_query))
            shown.push_back(i);
    }
    m_shown = std::move(shown);
    Q_EMIT shownChanged();
    ensureSelection();
}

// Acts only while nothing is selected, so a search that hides the selected plan does not move the
// selection.
void PlansController::ensureSelection()
{
    if (m_selectedPlanId || m_shown.empty())
        return;
    m_selectedPlanId = textValue(field(*m_plans[size_t(m_shown.front())], "id"));
    Q_EMIT selectionChanged();
}

// Looks the id up on each call because the plan pointers change with the document. The result is
// null when no plan has the id, and must not be kept across a setInputs() with another document.
const JsonObject* PlansController::selectedPlan() const
{
    if (!m_selectedPlanId)
        return nullptr;
    for (const JsonObject* plan : m_plans) {
        if (textValue(field(*plan, "id")) == *m_selectedPlanId)
            return plan;
    }
    return nullptr;
}

void PlansController::select(const QString& planId)
{
    if (m_selectedPlanId == planId)
        return;
    m_selectedPlanId = planId;
    Q_EMIT selectionChanged();
}

bool PlansController::isBusy() const
{
    return m_writer->isBusy();
}

QCoro::Task<void> PlansController::createTrialPlan()
{
    JsonObject body;
    body["profileStatus"] = "trial";
    body["isTrialOnly"] = true;
    PageWriteRequest request{.method = PageWriteMethod::post,
                             .path = QStringLiteral("/api/plans"),
                             .body = std::move(body)};
    request.onWritten = [this](const JsonObject& reply) { adoptTrialPlan(reply); };
    co_await m_writer->write(std::move(request));
}

void PlansController::adoptTrialPlan(const JsonObject& reply)
{
    const QString id = textValue(field(reply, "id")).trimmed();
    // Thrown before anything is changed, so a reply without an id leaves the selection and the
    // plans as they were.
    if (id.isEmpty())
        throw TextException(QStringLiteral("服务器没有返回新的学生档案"));
    // The document held now: a refresh that landed during the wait is kept.
    JsonArray plans;
    plans.push_back(reply);
    if (m_document) {
        for (const JsonObject& plan : listOfMaps(field(*m_document, "plans")))
            plans.push_back(plan);
    }
    SectionedDocument next = withPlans(std::move(plans));
    // Set before the callback: if the root calls setInputs() from within it, the new plan is
    // already the selected one. The signal follows afterwards.
    m_selectedPlanId = id;
    if (m_onChanged)
        m_onChanged(std::move(next));
    Q_EMIT selectionChanged();
}

// Rebuilds the list in its old order with the reply in place of each match: A, B, C with a reply
// for B gives A, new B, C. If no plan has the id, nothing is handed on, so a plan that has since
// left the document is not added again.
void PlansController::applySavedPlan(const JsonObject& reply)
{
    if (!m_document)
        return;
    const QString id = textValue(field(reply, "id"));
    JsonArray plans;
    bool matched = false;
    for (const JsonObject& plan : listOfMaps(field(*m_document, "plans"))) {
        if (textValue(field(plan, "id")) == id) {
            plans.push_back(reply);
            matched = true;
        } else {
            plans.push_back(plan);
        }
    }
    if (!matched || !m_onChanged)
        return;
    m_onChanged(withPlans(std::move(plans)));
}

}  // namespace taliro::plans
