#pragma once

// White space as QByteArray::trimmed and QString::trimmed see it among ASCII characters.

namespace taliro {

inline bool isAsciiBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

}  // namespace taliro
