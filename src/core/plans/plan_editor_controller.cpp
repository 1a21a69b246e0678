#include "core/plans/plan_editor_controller.h"

#include "core/api/page_writer.h"
#include "core/json/lenient.h"
#include "core/subject_planning/workbench_rules.h"

#include <QLocale>
#include <QRegularExpression>

namespace taliro::plans {

PlanEditorController::PlanEditorController(JsonObject plan, const SectionedDocument& document,
                                           QObject* parent)
    : QObject(parent), m_writer(new PageWriter(this)), m_plan(std::move(plan)),
      m_planId(textValue(field(m_plan, "id"))), m_draft(m_plan, document), m_clock(systemNow)
{
    connect(m_writer, &PageWriter::busyChanged, this, &PlanEditorController::savingChanged);
    connect(m_writer, &PageWriter::notice, this, &PlanEditorController::notice);
}

void PlanEditorController::setPut(PutOp put)
{
    // No refresh: the reply goes to the saved function.
    PageOperations operations;
    operations.put = std::move(put);
    m_writer->setOperations(std::move(operations), {});
}

bool PlanEditorController::isSaving() const
{
    return m_writer->isBusy();
}

void PlanEditorController::setPlan(JsonObject plan, const SectionedDocument& document)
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

void PlanEditorController::setSyncText(const QString& text)
{
    if (m_syncText == text)
        return;
    m_syncText = text;
    Q_EMIT syncTextChanged(text);
}

QCoro::Task<void> PlanEditorController::save()
{
    if (m_writer->isBusy())
        co_return;
    // An id that cannot be one segment of the path sends nothing.
    const auto path = subject_planning::planPath(m_planId);
    if (!path) {
        setSyncText(QStringLiteral("保存失败"));
        Q_EMIT notice(subject_planning::kMissingPlanIdText);
        co_return;
    }
    m_writer->begin();
    setSyncText(QStringLiteral("保存中..."));
    PageWriteRequest request{.method = PageWriteMethod::put,
                             .path = *path,
                             .body = m_draft.saveBody(m_plan),
                             .success = QStringLiteral("已保存到服务器")};
    // The reply goes into the document even when the user has moved on to another plan.
    request.intoDocument = m_onSaved;
    request.onDone = [this] { setSyncText(syncedText(localDateTimeOf(m_clock()).time())); };
    request.onFailed = [this] { setSyncText(QStringLiteral("保存失败")); };
    co_await m_writer->write(std::move(request));
}

}  // namespace taliro::plans
