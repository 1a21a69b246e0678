#pragma once

// Pieces the classroom's dialogs share.

class QDialog;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace taliro::subject_planning::classroom_dialog_parts {

QPlainTextEdit* multiLine(QWidget* parent, int minLines, int maxLines);

// A scrolling body inside `dialog`'s layout; returns the body's layout.
QVBoxLayout* scrollingBody(QDialog* dialog, QVBoxLayout* outer);

}  // namespace taliro::subject_planning::classroom_dialog_parts
