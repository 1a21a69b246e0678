#pragma once

// Pieces the workbench's form dialogs share (their fields sit under ui::labelledField): the
// read-only time field with its calendar button, the red error line and the dialog's two buttons.

#include "ui/layout/labelled_field.h"

#include "core/clock.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QDialog;
class QVBoxLayout;

namespace taliro::subject_planning {

// A red text line, hidden while empty.
QLabel* errorLine(QWidget* parent);
void showError(QLabel* line, const QString& text);

// A read-only text field and a calendar button. The button picks a date from one day before
// now to 730 days after, then a time opening at the current time of day; the field then shows
// "yyyy-MM-ddTHH:mm". Cancelling either step keeps the text.
class MinuteField : public QWidget
{
    Q_OBJECT
public:
    MinuteField(const QString& label, Clock now, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* calendarButton() const { return m_button; }

private:
    void pick();
    Clock m_now;
    QLineEdit* m_edit;
    QToolButton* m_button;
};

// "取消" (rejects) and the confirming button on the right, added to `layout`.
QPushButton* addDialogButtons(QDialog* dialog, QVBoxLayout* layout, const QString& confirmText);

}  // namespace taliro::subject_planning
