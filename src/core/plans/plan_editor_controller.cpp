#include "core/plans/plan_editor_controller.h"

#include "core/app_exception.h"
#include "core/json/lenient.h"
#include "core/subject_planning/workbench_rules.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace taliro::plans {

PlanEditorController::PlanEditorController(JsonObject plan, const JsonObject& document, QObject* parent)
    : QObject(parent),
      m_plan(std::move(plan)),
      m_planId(textValue(field(m_plan, "id"))),
      m_draft(m_plan, document),
      m_clock([] { return QTime::currentTime(); })
{
}

void PlanEditorController::setPlan(JsonObject plan, const JsonObject& document)
{
    m_plan = std::move(plan);
    m_draft.setSubjects(subjectChoices(document));
    Q_EMIT planChanged();
}

void PlanEditorController::applyServerPlan(const JsonObject& plan)
{
    if (m_onSaved)
        m_onSaved(plan);
}

QString PlanEditorController::syncedText(const QTime& time)
{
    // The system's short time of day (its 12- or 24-hour clock), hours and minutes only (some
    // locales' short form has seconds), in the interface's language ("上午"/"下午", not "AM"/"PM").
    QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return QStringLiteral("已同步 ") + QLocale().toString(time, format.trimmed());
}

void PlanEditorController::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged(saving);
}

void PlanEditorController::setSyncText(const QString& text)
{
    if (m_syncText == text)
        return;
    m_syncText = text;
    Q_EMIT syncTextChanged(text);
}

QCoro::Task<void> PlanEditorController::save()
{
    if (m_saving)
        co_return;
    // An id that cannot be one segment of the path sends nothing.
    const auto path = subject_planning::planPath(m_planId);
    if (!path) {
        setSyncText(QStringLiteral("保存失败"));
        Q_EMIT notice(subject_planning::kMissingPlanIdText);
        co_return;
    }
    QPointer<PlanEditorController> self(this);
    setSaving(true);
    setSyncText(QStringLiteral("保存中..."));
    const JsonObject body = m_draft.saveBody(m_plan);
    const PutOp put = m_put;
    const SavedFunction onSaved = m_onSaved;
    std::optional<JsonObject> reply;
    QString failure;
    try {
        if (!put)
            throw TextException(QStringLiteral("当前无法提交"));
        reply = co_await put(*path, body);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The reply goes into the document even when the user has moved on to another plan.
    if (reply && onSaved)
        onSaved(*reply);
    if (!self)
        co_return;
    if (reply) {
        setSyncText(syncedText(m_clock()));
        Q_EMIT notice(QStringLiteral("已保存到服务器"));
    } else {
        setSyncText(QStringLiteral("保存失败"));
        Q_EMIT notice(failure);
    }
    setSaving(false);
}

}  // namespace taliro::plans
