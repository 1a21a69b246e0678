/*
 * Builds the form for scheduling an order, collects its input as a draft and hands a checked
 * payload to whoever listens. The constructor creates all fields, and the two teacher boxes are
 * filled from the same list. On a click, submit() passes draft() to checkOrderSchedule and either
 * shows the returned message or closes and emits.
 */
#include "features/subject_planning/order_schedule_dialog.h"

#include "ui/labels.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

// Appends to the box without clearing it, so it expects an empty one. A teacher with a null id is
// stored with an empty string, which reads the same as no choice.
void fillTeacherChoices(QComboBox* box, const std::vector<const JsonObject*>& teachers)
{
    box->setPlaceholderText(QStringLiteral("请选择"));
    for (const JsonObject* teacher : teachers) {
        const JsonValue& id = field(*teacher, "id");
        box->addItem(userName(*teacher), id.is_null() ? QString() : textOf(id));
    }
    // Index -1 leaves the placeholder visible, so a teacher has to be picked deliberately.
    box->setCurrentIndex(-1);
}

QString chosenTeacherId(const QComboBox* box)
{
    return box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

OrderScheduleDialog::OrderScheduleDialog(const QString& subjectName,
                                         const std::vector<const JsonObject*>& teachers, Clock now,
                                         QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("order-schedule-dialog"));
    const QString title = QStringLiteral("安排") + subjectName + QStringLiteral("正课");
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    ui::addDialogTitle(this, layout, title);

    m_teacher = new QComboBox(this);
    m_teacher->setObjectName(QStringLiteral("schedule-teacher"));
    fillTeacherChoices(m_teacher, teachers);
    layout->addWidget(ui::labelledField(QStringLiteral("伴学/正课老师"), m_teacher, this));

    m_split = new QCheckBox(QStringLiteral("规划与伴学由不同老师负责"), this);
    m_split->setObjectName(QStringLiteral("schedule-split"));
    layout->addWidget(m_split);

    m_planner = new QComboBox(this);
    m_planner->setObjectName(QStringLiteral("schedule-planner"));
    fillTeacherChoices(m_planner, teachers);
    m_plannerField = ui::labelledField(QStringLiteral("规划老师"), m_planner, this);
    // Hidden to match the unchecked box, because toggled is not emitted for the initial state.
    m_plannerField->hide();
    layout->addWidget(m_plannerField);
    // Hiding the field does not clear its selection. draft() therefore still reports a planner
    // chosen earlier, and the split flag beside it tells whether that choice counts.
    connect(m_split, &QCheckBox::toggled, m_plannerField, &QWidget::setVisible);

    m_time = new MinuteField(QStringLiteral("首次上课时间"), std::move(now), this);
    layout->addWidget(ui::labelledField(QStringLiteral("首次上课时间"), m_time, this));

    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("schedule-note"));
    m_note->setTabChangesFocus(true);
    const int line = m_note->fontMetrics().lineSpacing();
    // The note grows between two and four text lines, plus 16 px. With a line spacing of 17 that
    // is 50 to 84 px.
    m_note->setMinimumHeight(2 * line + 16);
    m_note->setMaximumHeight(4 * line + 16);
    layout->addWidget(ui::labelledField(QStringLiteral("大管家备注"), m_note, this));

    m_error = errorLine(this);
    layout->addWidget(m_error);
    m_submit = addDialogButtons(this, layout, QStringLiteral("保存并通知老师"));
    connect(m_submit, &QPushButton::clicked, this, &OrderScheduleDialog::submit);
}

OrderScheduleDraft OrderScheduleDialog::draft() const
{
    return OrderScheduleDraft{chosenTeacherId(m_teacher), chosenTeacherId(m_planner),
                              m_split->isChecked(), m_time->text(), m_note->toPlainText()};
}

void OrderScheduleDialog::submit()
{
    // The result holds either an error message or the payload. On a message the dialog stays open
    // with its input intact.
    const auto result = checkOrderSchedule(draft());
    if (const auto* message = std::get_if<QString>(&result)) {
        showError(m_error, *message);
        return;
    }
    const OrderSchedulePayload payload = std::get<OrderSchedulePayload>(result);
    // The dialog closes before the signal goes out, so a receiver that opens another window does
    // not find this one still showing.
    accept();
    Q_EMIT submitted(payload);
}

}  // namespace taliro::subject_planning
