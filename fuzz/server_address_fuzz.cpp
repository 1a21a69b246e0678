// Feeds arbitrary links (and platform addresses) to net::serverAddress and net::sameOrigin and
// checks the rule every server picture and file is fetched by:
//  - an address is always http or https with a host;
//  - a link that is not a full address stays on the platform: its address has the platform's
//    origin, and no user information;
//  - the cookie's test agrees: a path's address is of the same origin, the platform's own
//    address too.
//
// Input: byte 0 picks the platform address (or, 0xff, takes the text up to the first line break
// as the address); the rest is the link.

#include "core/net/server_address.h"

#include "fuzz_target.h"

#include <array>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

const std::array<QString, 6> kBases{
    QStringLiteral("https://platform.example"),     QStringLiteral("https://platform.example/"),
    QStringLiteral("http://127.0.0.1:8080"),        QStringLiteral("https://[::1]:8443"),
    QStringLiteral("HTTPS://Platform.Example:443"), QStringLiteral("https://用户.example")};

bool isAsciiLetter(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// "scheme:" at the start, as RFC 3986 spells a scheme.
bool hasScheme(const QString& link)
{
    if (link.isEmpty() || !isAsciiLetter(link.front()))
        return false;
    for (qsizetype i = 1; i < link.size(); ++i) {
        const QChar ch = link[i];
        if (ch == u':')
            return true;
        if (!isAsciiLetter(ch) && !ch.isDigit() && ch != u'+' && ch != u'-' && ch != u'.')
            return false;
    }
    return false;
}

}  // namespace

TALIRO_FUZZ_TARGET(server_address_fuzz)
{
    if (size < 1)
        return 0;
    QString link = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString base;
    if (data[0] == 0xff) {
        const qsizetype end = link.indexOf(u'\n');
        base = end < 0 ? link : link.left(end);
        link = end < 0 ? QString() : link.mid(end + 1);
    } else {
        base = kBases[data[0] % kBases.size()];
    }
    const QUrl address = net::serverAddress(base, link);
    if (!address.isValid())
        return 0;
    const QString scheme = address.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || address.host().isEmpty())
        fail("an address that is not http(s) with a host");
    QString trimmedBase = base;
    if (trimmedBase.endsWith(u'/'))
        trimmedBase.chop(1);
    if (!net::sameOrigin(QUrl(trimmedBase, QUrl::TolerantMode), trimmedBase))
        fail("the platform's own address is not of its origin");
    if (!hasScheme(link)) {
        if (!net::sameOrigin(address, trimmedBase) || !net::sameOrigin(address, base))
            fail("a path left the platform");
        if (!address.userInfo().isEmpty())
            fail("a path's address carries user information");
        if (address.host().toLower() != QUrl(trimmedBase, QUrl::TolerantMode).host().toLower())
            fail("a path's address has another host");
    }
    return 0;
}
