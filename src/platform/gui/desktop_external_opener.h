#pragma once

// The desktop's default handler (QDesktopServices) behind ExternalOpener.

#include "core/ports/external_opener.h"

#include <QUrl>

#include <optional>

namespace taliro {

// What an outside target may open: an http or https link with a host, or an existing regular,
// non-executable file inside the client's own download folder (given as a path or a file: URL;
// symbolic links are resolved first). Anything else, and a blank target, gives nothing.
std::optional<QUrl> externalTargetUrl(const QString& target);

class DesktopExternalOpener : public ExternalOpener
{
public:
    bool open(const QString& target) override;
};

}  // namespace taliro
