/*
 * Gives the forms a shared layout and opening; subclasses lay out and choose a first field before
 * present() opens and focuses it.
 */
#include "features/ai/ai_form_dialog.h"

#include "ui/dialog_dismissal.h"

namespace taliro::ai {

AiFormDialog::AiFormDialog(QWidget* parent) : QDialog(parent) { }

ai_form_parts::DialogParts AiFormDialog::layOut(const QString& title, int width, const QString& key)
{
    return ai_form_parts::layOutDialog(this, title, width, key);
}

void AiFormDialog::present()
{
    ui::openDismissibleDialog(this);
    if (m_first)
        m_first->setFocus();
}

}  // namespace taliro::ai
