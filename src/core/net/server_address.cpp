#include "core/net/server_address.h"

namespace taliro::net {

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

bool isHttp(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isAsciiLetter(QChar ch)
{
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

// The scheme of an absolute link, lower-cased ("https" of "HTTPS://h/x"); empty for a path. A
// scheme is a letter, then letters, digits, "+", "-" or ".", up to the first ":".
QString schemeOf(const QString& link)
{
    if (link.isEmpty() || !isAsciiLetter(link.front()))
        return {};
    for (qsizetype i = 1; i < link.size(); ++i) {
        const QChar ch = link[i];
        if (ch == u':')
            return link.left(i).toLower();
        if (!isAsciiLetter(ch) && !(ch >= u'0' && ch <= u'9') && ch != u'+' && ch != u'-'
            && ch != u'.')
            return {};
    }
    return {};
}

// A link that names a host of its own instead of a path on the platform: a network-path
// reference ("//host/x"), its backslash spellings, or user information before a host ("@host").
bool namesAnotherHost(const QString& link)
{
    if (link.startsWith(u'@') || link.startsWith(u'\\'))
        return true;
    return link.size() > 1 && link[0] == u'/' && (link[1] == u'/' || link[1] == u'\\');
}

}  // namespace

QUrl serverAddress(const QString& baseUrl, const QString& link)
{
    QString base = baseUrl;
    if (base.endsWith(u'/'))
        base.chop(1);
    const QUrl origin(base, QUrl::TolerantMode);
    if (link.isEmpty() || !origin.isValid() || origin.host().isEmpty()
        || !isHttp(origin.scheme().toLower()))
        return {};

    const QString scheme = schemeOf(link);
    if (!scheme.isEmpty()) {
        if (!isHttp(scheme))
            return {};
        const QUrl address(link, QUrl::TolerantMode);
        if (!address.isValid() || address.host().isEmpty() || !isHttp(address.scheme()))
            return {};
        return address;
    }
    if (namesAnotherHost(link))
        return {};
    const QUrl address(base + (link.startsWith(u'/') ? QString() : QStringLiteral("/")) + link,
                       QUrl::TolerantMode);
    // The joined address is on the platform itself, or it is none.
    if (!address.isValid() || !address.userInfo().isEmpty() || !sameOrigin(address, base))
        return {};
    return address;
}

bool sameOrigin(const QUrl& address, const QString& baseUrl)
{
    const QUrl base(baseUrl, QUrl::TolerantMode);
    if (!address.isValid() || !base.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    return scheme == base.scheme().toLower() && address.host().toLower() == base.host().toLower()
        && address.port(defaultPort(scheme)) == base.port(defaultPort(scheme));
}

}  // namespace taliro::net
