#pragma once

// The fallback page of a module that has no page of its own: its label, its category caption
// and a short note.
//
// Inputs: setModule(resolved module).

#include "core/modules/app_module.h"

#include <QWidget>

class QLabel;

namespace taliro::shell {

class PageFrame;

class CapabilityWorkspacePage : public QWidget
{
    Q_OBJECT
public:
    explicit CapabilityWorkspacePage(QWidget* parent = nullptr);

    void setModule(const ResolvedAppModule& module);

    PageFrame* frame() const { return m_frame; }
    QString bodyText() const;

private:
    PageFrame* m_frame;
    QLabel* m_body;
};

}  // namespace taliro::shell
