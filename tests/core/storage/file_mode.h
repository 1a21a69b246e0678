/*
 * Lets tests compare permissions as one number by setting one bit per Qt flag: ReadOwner 0400 and
 * WriteOwner 0200 give 0600. A path that does not exist has no flags and gives 0.
 */
#pragma once

#include <QFileInfo>

#include <utility>

// The owner/group/other permission bits of `path` as an octal mode (0600 ...).
inline int fileMode(const QString& path)
{
    const auto p = QFileInfo(path).permissions();
    int mode = 0;
    const std::pair<QFileDevice::Permission, int> bits[]
        = {{QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200},
           {QFileDevice::ExeOwner, 0100},  {QFileDevice::ReadGroup, 040},
           {QFileDevice::WriteGroup, 020}, {QFileDevice::ExeGroup, 010},
           {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},
           {QFileDevice::ExeOther, 01}};
    for (const auto& [flag, bit] : bits) {
        if (p.testFlag(flag))
            mode |= bit;
    }
    return mode;
}
