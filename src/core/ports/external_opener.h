#pragma once

// Hands a link or a file to the desktop's default handler.

#include <QString>

namespace taliro {

class ExternalOpener
{
public:
    virtual ~ExternalOpener() = default;
    // Opens an http/https link or a local file; false when refused or when nothing opened it.
    virtual bool open(const QString& target) = 0;
};

}  // namespace taliro
