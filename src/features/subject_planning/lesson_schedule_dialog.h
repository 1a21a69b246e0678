#pragma once

// Rescheduling one lesson: its teacher, its time and whether the previous teacher leaves the
// service group. "保存排课" closes with `saved`; the page checks the values and sends them.

#include "core/subject_planning/subject_planning_snapshot.h"
#include "features/subject_planning/workbench_form_parts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace taliro::subject_planning {

class LessonScheduleDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    LessonScheduleDialog(const SubjectLesson& lesson,
                         const std::vector<const JsonObject*>& teachers, Clock now,
                         QWidget* parent = nullptr);

    // The lesson's own teacher until another one is chosen (also when it is not offered).
    QString teacherId() const;
    QString timeText() const;
    bool removePreviousTeacher() const;
    QComboBox* teacherBox() const { return m_teacher; }
    MinuteField* timeField() const { return m_time; }
    QCheckBox* removeBox() const { return m_remove; }
    QPushButton* saveButton() const { return m_save; }

Q_SIGNALS:
    void saved();

private:
    QString m_teacherId;
    QComboBox* m_teacher;
    MinuteField* m_time;
    QCheckBox* m_remove;
    QPushButton* m_save;
};

}  // namespace taliro::subject_planning
