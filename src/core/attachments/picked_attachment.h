#pragma once

// A file the user chose in the attachment picker. Nothing of it is read here; callers read or
// upload the file themselves.

#include <QString>
#include <QtGlobal>

namespace taliro {

struct PickedAttachment
{
    QString name;  // file name without its folder
    QString path;  // full local path, trimmed; never empty
    qint64 size = 0;

    friend bool operator==(const PickedAttachment&, const PickedAttachment&) = default;
};

}  // namespace taliro
