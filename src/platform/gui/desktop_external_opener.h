#pragma once

// The desktop's default handler (QDesktopServices) behind ExternalOpener. It opens only what
// the open rule (externalTargetUrl) lets through.

#include "core/ports/external_opener.h"

namespace taliro {

class DesktopExternalOpener : public ExternalOpener
{
public:
    bool open(const QString& target) override;
};

}  // namespace taliro
