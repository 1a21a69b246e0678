/*
 * Holds one wrapped paragraph: line breaks typed with Return or arriving as pasted or dropped text
 * never reach the document.
 */
#include "features/plans/wrapping_line_edit.h"

#include <QKeyEvent>
#include <QMimeData>

namespace taliro::plans {

WrappingLineEdit::WrappingLineEdit(int maxLines, QWidget* parent) : LinesEdit(1, maxLines, parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As close to a one-line field as the frame allows.
    document()->setDocumentMargin(1);
    fit();
}

void WrappingLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Left unaccepted so the key can travel on to the parent, such as a dialog with a default
        // button.
        event->ignore();
        return;
    }
    LinesEdit::keyPressEvent(event);
}

void WrappingLineEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // The pair goes first, so "a\r\nb" becomes "a b" with one space, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    insertPlainText(text);
}

}  // namespace taliro::plans
