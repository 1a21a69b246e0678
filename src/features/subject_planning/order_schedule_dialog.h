#pragma once

// "安排<学科>正课": the dispatcher picks the teacher, optionally a separate planning teacher, and
// the first class time of a paid order. A valid form closes with `submitted`.

#include "core/subject_planning/workbench_rules.h"
#include "features/subject_planning/workbench_form_parts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace taliro::subject_planning {

class OrderScheduleDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    OrderScheduleDialog(const QString& subjectName, const std::vector<const JsonObject*>& teachers,
                        Clock now, QWidget* parent = nullptr);

    OrderScheduleDraft draft() const;
    QComboBox* teacherBox() const { return m_teacher; }
    QCheckBox* splitBox() const { return m_split; }
    QComboBox* plannerBox() const { return m_planner; }
    QWidget* plannerField() const { return m_plannerField; }
    MinuteField* timeField() const { return m_time; }
    QPlainTextEdit* noteEdit() const { return m_note; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* submitButton() const { return m_submit; }
    void submit();

Q_SIGNALS:
    void submitted(const taliro::subject_planning::OrderSchedulePayload& payload);

private:
    QComboBox* m_teacher;
    QCheckBox* m_split;
    QComboBox* m_planner;
    QWidget* m_plannerField;
    MinuteField* m_time;
    QPlainTextEdit* m_note;
    QLabel* m_error;
    QPushButton* m_submit;
};

// The teachers as choices: value = text form of "id", label = userName.
void fillTeacherChoices(QComboBox* box, const std::vector<const JsonObject*>& teachers);
// The chosen teacher id, or empty while nothing is chosen.
QString chosenTeacherId(const QComboBox* box);

}  // namespace taliro::subject_planning
