#include "ui/dialog_dismissal.h"

#include "ui/dialog_fit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QStyleHints>

namespace taliro::ui {

namespace {

// Watches the application's input while its dialog is open (an application event filter sees
// each event before the widget it is aimed at).
class DialogDismissal : public QObject
{
public:
    // Not a child of the dialog: after the press that dismissed it (and perhaps deleted it), the
    // matching release is still to be held back.
    DialogDismissal(QDialog* dialog, std::function<bool()> mayDismiss)
        : QObject(qApp), m_dialog(dialog), m_mayDismiss(std::move(mayDismiss))
    {
        qApp->installEventFilter(this);
        connect(dialog, &QDialog::finished, this, &DialogDismissal::dialogDone);
        connect(dialog, &QObject::destroyed, this, &DialogDismissal::dialogDone);
        m_opened.start();
    }

    ~DialogDismissal() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        if (m_holdRelease) {
            if (event->type() == QEvent::MouseButtonRelease) {
                m_holdRelease = false;
                if (m_done)
                    deleteLater();
                return true;
            }
            if (event->type() == QEvent::MouseButtonPress && m_done) {
                // The release went elsewhere; nothing left to hold back.
                m_holdRelease = false;
                deleteLater();
                return false;
            }
        }
        // Only input and closing matter; anything else may come while the dialog is being
        // destroyed (a child leaving it), when it is no dialog any more.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        if (m_done || !m_dialog || !m_dialog->isVisible())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Close) {
            // The window's close button while the dialog may not be dismissed; closing it from
            // code (done(), close()) is not a spontaneous event and passes.
            if (widget == m_dialog && event->spontaneous() && !mayDismiss()) {
                event->ignore();
                return true;
            }
            return false;
        }
        // A menu or other popup of the client has the input; Qt closes it on a press outside.
        if (QApplication::activePopupWidget())
            return false;
        if (isInsideDialog(widget)) {
            if (event->type() == QEvent::KeyPress
                && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !mayDismiss()) {
                return true;
            }
            return false;
        }
        if (inOtherModalWindow(widget))
            return false;
        // The second press of the double click that opened the dialog does not close it again.
        const bool press = event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick;
        if (press && m_opened.elapsed() >= QGuiApplication::styleHints()->mouseDoubleClickInterval()
            && mayDismiss()) {
            // The release of this press must not reach the page either (a list would take it
            // for a click on the row it was pressed on before).
            m_holdRelease = event->type() == QEvent::MouseButtonPress;
            m_dialog->reject();
        }
        return true;
    }

private:
    void dialogDone()
    {
        m_done = true;
        if (!m_holdRelease)
            deleteLater();
    }

    bool mayDismiss() const { return !m_mayDismiss || m_mayDismiss(); }

    // The dialog, its children, and the windows it opened (whose parent chain leads to it).
    bool isInsideDialog(const QWidget* widget) const
    {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (w == m_dialog)
                return true;
        }
        return false;
    }

    // A window that Qt itself keeps modal (a file chooser, a message box of the page) has its own
    // rules; its input is not ours to hold back.
    static bool inOtherModalWindow(const QWidget* widget)
    {
        const QWidget* window = widget->window();
        return window && window->isVisible() && window->windowModality() != Qt::NonModal;
    }

    QPointer<QDialog> m_dialog;
    std::function<bool()> m_mayDismiss;
    QElapsedTimer m_opened;
    bool m_holdRelease = false;
    bool m_done = false;
};

}  // namespace

void openDismissibleDialog(QDialog* dialog, std::function<bool()> mayDismiss)
{
    if (!dialog)
        return;
    dialog->setWindowModality(Qt::NonModal);
    dialog->setResult(0);
    new DialogDismissal(dialog, std::move(mayDismiss));
    fitDialogToScreen(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace taliro::ui
