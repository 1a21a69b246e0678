#pragma once

// The two dialogs of the training page: "开始老师培训" (choose a teacher and an intended subject)
// and "编辑培训考核" (the six results and the accumulated hours).

#include "core/training/training_records.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;

namespace taliro::training {

class TrainingCreateDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    TrainingCreateDialog(const std::vector<TrainingChoice>& users,
                         const std::vector<TrainingChoice>& subjects, QWidget* parent = nullptr);

    QString userId() const;
    QString subjectId() const;
    QComboBox* userBox() const { return m_user; }
    QComboBox* subjectBox() const { return m_subject; }

private:
    QComboBox* m_user;
    QComboBox* m_subject;
};

class TrainingEditDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    explicit TrainingEditDialog(const JsonObject& record, QWidget* parent = nullptr);

    // The six values in order (a stored value the choices do not offer stays as it was).
    std::vector<std::pair<QString, QString>> values() const;
    qint64 hours() const { return m_hours; }
    QComboBox* choice(int index) const { return m_choices.at(index); }
    QLineEdit* hoursField() const { return m_hoursField; }
    QLabel* errorLabel() const { return m_error; }

    // Checks the hours and closes with the result, or shows the red error and stays open.
    void submit();

private:
    std::vector<QComboBox*> m_choices;
    QLineEdit* m_hoursField;
    QLabel* m_error;
    qint64 m_hours = 0;
};

}  // namespace taliro::training
