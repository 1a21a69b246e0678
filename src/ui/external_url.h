#pragma once

// Hands a link or a downloaded file to the desktop's default handler through the installed
// ExternalOpener (the client installs the desktop one when it makes its pages; tests their own).

#include "core/ports/external_opener.h"

#include <QString>

#include <memory>

namespace taliro::ui {

// A blank target does nothing. An http/https link or a file in the download folder is handed to
// the opener; any other target is refused. Throws TextException when the target is refused or
// nothing could open it (also when no opener is installed); the caller shows it behind its own
// failure text.
void openExternalUrl(const QString& target);

// The process-wide opener; null until one is installed (installing null removes it).
void setExternalOpener(std::shared_ptr<ExternalOpener> opener);
std::shared_ptr<ExternalOpener> externalOpener();

}  // namespace taliro::ui
