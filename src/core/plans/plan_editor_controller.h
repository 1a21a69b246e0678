#pragma once

// One plan's editor without widgets: the form (PlanFormDraft), the plan as the page holds it now
// (a new plan object for the same id replaces it, the form keeps what the user typed), the save
// with its flag and the text of the sync chip.

#include "core/api/page_operations.h"
#include "core/clock.h"
#include "core/json/json.h"
#include "core/plans/plan_form_draft.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTime>

#include <functional>

namespace taliro {
class PageWriter;
}

namespace taliro::plans {

class PlanEditorController : public QObject
{
    Q_OBJECT
public:
    using SavedFunction = std::function<void(const JsonObject&)>;

    // The form starts from `plan` once; the subjects come from `document`.
    PlanEditorController(JsonObject plan, const SectionedDocument& document,
                         QObject* parent = nullptr);

    const QString& planId() const { return m_planId; }
    const JsonObject& plan() const { return m_plan; }
    PlanFormDraft& draft() { return m_draft; }
    const PlanFormDraft& draft() const { return m_draft; }

    // The plan returned by the server or a refresh, for the same id: only what the server owns
    // (metrics, archive) follows it; the form is left as the user has it.
    void setPlan(JsonObject plan, const SectionedDocument& document);
    void setPut(PutOp put);
    // Where a plan the server returned goes (the page puts it into the document it holds then).
    // It is called also when this editor is gone by the time the reply arrives.
    void setOnSaved(SavedFunction onSaved) { m_onSaved = std::move(onSaved); }
    // A plan the server returned for another write of this editor (the archive upload).
    void applyServerPlan(const JsonObject& plan);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    bool isSaving() const;
    // "已同步", "保存中...", "已同步 " + the time of day, or "保存失败".
    const QString& syncText() const { return m_syncText; }
    bool syncFailed() const { return m_syncText.contains(QStringLiteral("失败")); }

    // PUT "/api/plans/<id>" with the whole form; the reply goes to the saved function.
    QCoro::Task<void> save();

    // The sync text after a successful save at `time`, in the system's short time format.
    static QString syncedText(const QTime& time);

Q_SIGNALS:
    void planChanged();
    void savingChanged(bool saving);
    void syncTextChanged(const QString& text);
    void notice(const QString& text);

private:
    void setSyncText(const QString& text);

    PageWriter* m_writer;
    JsonObject m_plan;
    QString m_planId;
    PlanFormDraft m_draft;
    SavedFunction m_onSaved;
    Clock m_clock;
    QString m_syncText = QStringLiteral("已同步");
};

}  // namespace taliro::plans
