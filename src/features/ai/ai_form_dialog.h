#pragma once

// A form of the AI management panel: a dialog laid out as makeDialog lays one out, deleted on
// close, opened dismissible with its first field focused.

#include "features/ai/ai_form_parts.h"

#include <QDialog>
#include <QPointer>

namespace taliro::ai {

class AiFormDialog : public QDialog
{
    Q_OBJECT
public:
    void present();

protected:
    explicit AiFormDialog(QWidget* parent);
    ai_form_parts::DialogParts layOut(const QString& title, int width, const QString& key);
    void setFirstField(QWidget* field) { m_first = field; }

private:
    QPointer<QWidget> m_first;
};

}  // namespace taliro::ai
