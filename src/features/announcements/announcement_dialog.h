#pragma once

// "新建喜报" / "编辑喜报": the student, the subject, the two optional scores, the date (picked
// with the date picker, date only) and the description. "保存草稿" checks the form and closes
// with the body, or shows the red error and stays open.

#include "core/announcements/announcement_rules.h"
#include "core/clock.h"
#include "ui/ui_forward.h"

#include <QDate>
#include <QDialog>

#include <optional>

namespace taliro::announcements {

class AnnouncementDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;

    // `announcement` null: a new one. `now` gives the current moment (the picker's range, the
    // date of a new announcement).
    AnnouncementDialog(const std::vector<AnnouncementSubject>& subjects,
                       const JsonObject* announcement, Clock now, QWidget* parent = nullptr);

    const JsonObject& body() const { return m_body; }
    QDate date() const { return m_date; }
    QLineEdit* studentField() const { return m_student; }
    QComboBox* subjectBox() const { return m_subject; }
    QLineEdit* originalField() const { return m_original; }
    QLineEdit* newScoreField() const { return m_newScore; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QPushButton* dateButton() const { return m_dateButton; }
    QLabel* errorLabel() const { return m_error; }

    void pickDate();
    void submit();

private:
    QDate firstDate() const;
    QDate lastDate() const;
    void showDate();

    std::optional<JsonObject> m_announcement;
    Clock m_now;
    QLineEdit* m_student;
    QComboBox* m_subject;
    QLineEdit* m_original;
    QLineEdit* m_newScore;
    QPlainTextEdit* m_description;
    QPushButton* m_dateButton;
    QLabel* m_error;
    QDate m_date;
    JsonObject m_body;
};

}  // namespace taliro::announcements
