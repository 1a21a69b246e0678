/*
 * Turns text into one form-encoded query component by walking its UTF-8 bytes and copying,
 * replacing or escaping each one on its own.
 */
#include "core/net/query_encoding.h"

namespace taliro {

QString encodeQueryComponent(const QString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and give a negative index
        // into kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
            || byte == '~';
        if (unreserved) {
            out += QLatin1Char(char(byte));
        } else if (byte == ' ') {
            out += u'+';
        } else {
            // The high four bits give the first digit and the low four the second: "é" is the
            // bytes C3 A9 and becomes "%C3%A9".
            out += u'%';
            out += QLatin1Char(kHex[byte >> 4]);
            out += QLatin1Char(kHex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace taliro
