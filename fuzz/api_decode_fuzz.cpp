// Feeds arbitrary answers to ApiClient::decode and checks that
//  - it never crashes or trips a sanitizer, and fails only with the client's own failures;
//  - a 2xx answer gives the body's object, a non-object body wrapped under "data", {} for blank;
//  - any other status fails with a readable text; a body that is not JSON says so with a preview
//    of at most 120 characters (and the cut's "...");
//  - the session cookie it keeps is one trimmed name=value pair: no ";" and no line break.
//
// Input layout: byte 0 picks the status (and the path: its top bit means "/api/login"), byte 1
// the length of the Set-Cookie bytes that follow, the rest is the body.

#include "core/api/api_client.h"
#include "core/json/json.h"
#include "core/text/text_cut.h"

#include "fuzz_target.h"

#include <array>
#include <cstdint>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

constexpr std::array<int, 16> kStatuses{200, 201, 204, 299, 301, 400, 401, 403,
                                        404, 409, 422, 500, 502, 503, 100, 0};

bool isBlank(const QByteArray& body)
{
    return QString::fromUtf8(body).trimmed().isEmpty();
}

}  // namespace

TALIRO_FUZZ_TARGET(api_decode_fuzz)
{
    if (size < 2)
        return 0;
    fuzz::ensureApplication();
    static ApiClient* client = new ApiClient(QStringLiteral("https://platform.example"));
    client->setCookie(QStringLiteral("sid=before"));
    client->setOnUnauthorized([] {});

    ApiAnswer answer;
    answer.status = kStatuses[data[0] & 0x0f];
    const QString path
        = (data[0] & 0x80) ? QStringLiteral("/api/login") : QStringLiteral("/api/bootstrap");
    const std::size_t cookieLength = std::min<std::size_t>(data[1], size - 2);
    answer.setCookie = QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(cookieLength));
    answer.body = QByteArray(reinterpret_cast<const char*>(data + 2 + cookieLength),
                             qsizetype(size - 2 - cookieLength));

    const bool success = answer.status >= 200 && answer.status <= 299;
    const std::optional<JsonValue> parsed
        = tryParseJson(std::string_view(answer.body.constData(), std::size_t(answer.body.size())));
    try {
        const JsonObject result = client->decode(answer, path);
        if (!success)
            fail("a failing status decoded as success");
        if (parsed) {
            if (const JsonObject* object = parsed->if_object()) {
                if (result != *object)
                    fail("the object differs from the body");
            } else if (result.size() != 1 || field(result, "data") != *parsed) {
                fail("a value that is not an object is not wrapped under \"data\"");
            }
        } else if (!isBlank(answer.body)) {
            fail("a body that is not JSON decoded");
        } else if (!result.empty()) {
            fail("a blank body is not {}");
        }
    } catch (const ApiResponseFormatException& error) {
        if (parsed || isBlank(answer.body))
            fail("JSON or a blank body reported as not JSON");
        if (characterCount(error.bodyPreview()) > 120 + 3)
            fail("the preview is longer than 120 characters");
        if (error.message().isEmpty())
            fail("a format failure without text");
    } catch (const AppException& error) {
        if (success && (parsed || isBlank(answer.body)))
            fail("a readable success failed");
        if (error.message().trimmed().isEmpty() && success)
            fail("a failure without text");
    } catch (...) {
        fail("a failure that is not the client's own");
    }

    const QString cookie = client->cookie();
    if (cookie.contains(u';') || cookie.contains(u'\n') || cookie != cookie.trimmed())
        fail("the kept cookie is not one trimmed name=value pair");
    return 0;
}
