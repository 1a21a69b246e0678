/*
 * Shows a module's label and category caption in a page frame, together with a fixed grey note.
 * The constructor builds both parts once, and setModule then replaces just the title and subtitle.
 */
#include "shell/core_workspace_pages/capability_workspace_page.h"

#include "core/workspace_pages/module_centre_tiles.h"
#include "shell/core_workspace_pages/page_frame.h"

#include <QLabel>

namespace taliro::shell {

CapabilityWorkspacePage::CapabilityWorkspacePage(QWidget* parent)
    : QWidget(parent), m_frame(new PageFrame(this)),
      m_body(makeCentredGreyText(workspace_pages::kCapabilityBody))
{
    setObjectName(QStringLiteral("capability-page"));
    layOutFramePage(this, m_frame, m_body);
}

void CapabilityWorkspacePage::setModule(const ResolvedAppModule& module)
{
    // The definition may be null; the title and the category then fall back to empty strings.
    const auto* definition = module.definition;
    m_frame->setTitle(definition ? definition->label : QString());
    m_frame->setSubtitle(
        workspace_pages::categoryCaption(definition ? definition->category : QString()));
}

QString CapabilityWorkspacePage::bodyText() const
{
    return m_body->text();
}

}  // namespace taliro::shell
