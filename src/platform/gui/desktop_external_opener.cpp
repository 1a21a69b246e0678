#include "platform/gui/desktop_external_opener.h"

#include "core/workspace_pages/attachment_opener.h"

#include <QDesktopServices>

namespace taliro {

bool DesktopExternalOpener::open(const QString& target)
{
    // The open rule once more at the handler itself: nothing it refuses reaches the desktop.
    const std::optional<QUrl> url = externalTargetUrl(target);
    return url && QDesktopServices::openUrl(*url);
}

}  // namespace taliro
