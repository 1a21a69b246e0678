/*
 * Builds the multi-line field and the scrolling area from which classroom dialogs are put
 * together.
 */
#include "features/subject_planning/classroom_dialog_parts.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace taliro::subject_planning::classroom_dialog_parts {

QPlainTextEdit* multiLine(QWidget* parent, int minLines, int maxLines)
{
    auto* edit = new QPlainTextEdit(parent);
    // Tab moves to the next field instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    const int line = edit->fontMetrics().lineSpacing();
    // Room for the themed padding, so a one-line field shows its line without a scroll bar.
    edit->setMinimumHeight(minLines * line + 30);
    // With a line spacing of 20, 3 to 5 lines give 90 to 130 pixels; longer text scrolls.
    edit->setMaximumHeight(maxLines * line + 30);
    return edit;
}

QVBoxLayout* scrollingBody(QDialog* dialog, QVBoxLayout* outer)
{
    auto* scroll = new QScrollArea(dialog);
    // Lets the body follow the viewport's width, needed as sideways scrolling is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // Callers reach the body itself through the layout's parentWidget().
    return layout;
}

}  // namespace taliro::subject_planning::classroom_dialog_parts
