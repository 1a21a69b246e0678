// Feeds arbitrary bytes as the session file's text (as it is once unsealed) and checks that
//  - reading never crashes or trips a sanitizer;
//  - a session read holds a trimmed, non-empty cookie and address;
//  - what is read, written as a save writes it and read again, is the same session.
//
// Input: the file's text.

#include "core/storage/secure_session_store.h"

#include "fuzz_target.h"

using namespace taliro;
using taliro::fuzz::fail;

TALIRO_FUZZ_TARGET(session_file_fuzz)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<StoredSession> session = SecureSessionStore::readSessionFile(text);
    if (!session)
        return 0;
    if (session->cookie.isEmpty() || session->baseUrl.isEmpty())
        fail("a session without a cookie or an address");
    if (session->cookie != session->cookie.trimmed()
        || session->baseUrl != session->baseUrl.trimmed())
        fail("a session value that is not trimmed");
    if (SecureSessionStore::readSessionFile(SecureSessionStore::sessionFileText(*session))
        != session)
        fail("a session saved and read again changed");
    return 0;
}
