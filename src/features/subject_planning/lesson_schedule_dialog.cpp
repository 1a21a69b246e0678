/*
 * Lets the user set a lesson's teacher and start time and choose whether the previous teacher
 * leaves the later service groups. The dialog writes nothing back to the lesson: it closes, emits
 * saved without arguments, and the receiver reads the choices through the three getters, so the
 * dialog must still exist at that point.
 */
#include "features/subject_planning/lesson_schedule_dialog.h"

#include "core/subject_planning/workbench_rules.h"
#include "features/subject_planning/order_schedule_dialog.h"
#include "ui/labels.h"
#include "ui/theme/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taliro::subject_planning {

LessonScheduleDialog::LessonScheduleDialog(const SubjectLesson& lesson,
                                           const std::vector<const JsonObject*>& teachers,
                                           Clock now, QWidget* parent)
    : QDialog(parent), m_teacherId(lesson.teacherId)
{
    setObjectName(QStringLiteral("lesson-schedule-dialog"));
    const QString title = lessonTitle(lesson);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    ui::addDialogTitle(this, layout, title);

    m_teacher = new QComboBox(this);
    m_teacher->setObjectName(QStringLiteral("lesson-teacher"));
    fillTeacherChoices(m_teacher, teachers);
    // A teacher missing from the list gives index -1, which leaves the box with no selection.
    m_teacher->setCurrentIndex(m_teacher->findData(m_teacherId));
    // Connected after the initial selection, so filling the box does not overwrite m_teacherId. A
    // lesson whose teacher is not listed keeps that id until the user picks another.
    connect(m_teacher, &QComboBox::currentIndexChanged, this,
            [this] { m_teacherId = chosenTeacherId(m_teacher); });
    layout->addWidget(ui::labelledField(QStringLiteral("授课老师"), m_teacher, this));

    m_time = new MinuteField(QStringLiteral("上课时间"), std::move(now), this);
    // The marker for a lesson not yet scheduled is shown as an empty field, so the user need not
    // delete it before typing a time.
    m_time->setText(lesson.startsAt == QStringLiteral("待排课") ? QString() : lesson.startsAt);
    layout->addWidget(ui::labelledField(QStringLiteral("上课时间"), m_time, this));

    m_remove = new QCheckBox(QStringLiteral("由调度将原老师移出后续服务群"), this);
    m_remove->setObjectName(QStringLiteral("lesson-remove-teacher"));
    // Repeats the visible hint on the checkbox itself, because a screen reader does not tie the
    // separate label below to it.
    m_remove->setAccessibleDescription(QStringLiteral("历史消息和服务记录不会删除"));
    layout->addWidget(m_remove);
    auto* hint = new QLabel(QStringLiteral("历史消息和服务记录不会删除"), this);
    hint->setStyleSheet(ui::theme::sheet(
        QStringLiteral("color: @mutedText; font-size: @size.caption; margin-left: 24px;")));
    layout->addWidget(hint);

    m_save = addDialogButtons(this, layout, QStringLiteral("保存排课"));
    connect(m_save, &QPushButton::clicked, this, [this] {
        accept();
        Q_EMIT saved();
    });
}

QString LessonScheduleDialog::teacherId() const
{
    return m_teacherId;
}

// Returns the text as it stands in the field, which may be empty; nothing is parsed or checked
// here.
QString LessonScheduleDialog::timeText() const
{
    return m_time->text();
}

bool LessonScheduleDialog::removePreviousTeacher() const
{
    return m_remove->isChecked();
}

}  // namespace taliro::subject_planning
