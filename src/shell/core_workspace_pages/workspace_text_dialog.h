#pragma once

// A modal dialog with a title, a selectable and scrollable text (at most 620 wide) and a row of
// buttons at the bottom. Opened with ui::openDismissibleDialog (a press outside or Escape
// dismisses it); deletes itself when closed. Its default button holds the focus when it opens
// and answers Enter.

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace taliro::shell {

class WorkspaceTextDialog : public QDialog
{
    Q_OBJECT
public:
    WorkspaceTextDialog(const QString& title, const QString& text, QWidget* parent);

    // A filled (primary) or a text (flat) button, appended to the button row.
    QPushButton* addFilledButton(const QString& label);
    QPushButton* addTextButton(const QString& label);
    // The button Enter presses; it has the focus when the dialog opens.
    void setDefaultButton(QPushButton* button);

    QString text() const;
    QString title() const;

private:
    QLabel* m_title;
    QLabel* m_text;
    QHBoxLayout* m_buttons;
};

}  // namespace taliro::shell
