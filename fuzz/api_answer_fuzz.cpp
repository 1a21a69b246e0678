// Feeds one answer's body to the client's body reader as the network hands it in (parts of
// random sizes, as many reads as it takes), decodes what the reader made as ApiClient does, and
// checks that
//  - it never crashes or trips a sanitizer (values live in answer storage, which the sanitizers
//    see into);
//  - the outcome is the one of decoding the whole text at once: the same object, or the same
//    failure (the same kind and text: not JSON, not UTF-8, cut short, the server's error);
//  - where the reader let go of the body after its first bytes, its UTF-8 verdict and whether
//    the text stopped early are what the whole text says;
//  - values kept from earlier answers still read as they did after later answers were read and
//    let go.
//
// Input layout: byte 0 picks the sizes of the parts, byte 1 the status (low four bits), whether
// the answer announced its length (bit 4) and how much of the body is kept before the rest is
// let go (bits 5-7: a small limit, so that short inputs reach the branch that lets go); the rest
// is the body.

#include "core/api/api_client.h"
#include "core/api/body_reader.h"
#include "core/json/json.h"

#include "fuzz_target.h"

#include <QIODevice>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <typeinfo>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

constexpr std::array<int, 16> kStatuses{200, 200, 201, 204, 299, 400, 401, 403,
                                        404, 409, 422, 500, 502, 503, 302, 100};
constexpr std::array<qsizetype, 8> kKept{0, 1, 64, 512, 1024, 2048, 4096, BodyReader::kKeptBytes};
// Parts of 1 to this many bytes (the smallest split every character and token somewhere).
constexpr std::array<std::uint32_t, 8> kSpreads{3, 8, 32, 128, 512, 1500, 4096, 16384};

// The bytes that came in since the last read, as a network reply holds them.
class Arrivals : public QIODevice
{
public:
    Arrivals() { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    void arrive(QByteArrayView part) { m_ready = part; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_ready.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 size = std::min<qint64>(maxSize, m_ready.size());
        if (size > 0)
            std::memcpy(data, m_ready.data(), std::size_t(size));
        m_ready = m_ready.sliced(size);
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArrayView m_ready;
};

struct Outcome
{
    const std::type_info* failure = nullptr;  // none: success
    QString message;
    JsonObject object;
};

Outcome decodeWith(ApiClient& client, ApiAnswer answer)
{
    Outcome outcome;
    try {
        outcome.object = client.decode(std::move(answer), QStringLiteral("/api/bootstrap"));
    } catch (const AppException& error) {
        outcome.failure = &typeid(error);
        outcome.message = error.message();
    } catch (...) {
        fail("a failure that is not the client's own");
    }
    return outcome;
}

struct Kept
{
    JsonObject read;  // the reader's, in its answer's storage
    JsonObject whole;  // the same answer parsed whole, on the heap
};

}  // namespace

TALIRO_FUZZ_TARGET(api_answer_fuzz)
{
    if (size < 2)
        return 0;
    fuzz::ensureApplication();
    static ApiClient* client = new ApiClient(QStringLiteral("https://platform.example"));
    static std::deque<Kept> kept;
    client->setCookie(QStringLiteral("sid=before"));
    client->setOnUnauthorized([] {});

    const std::uint8_t plan = data[0];
    const int status = kStatuses[data[1] & 0x0f];
    const bool lengthChecked = data[1] & 0x10;
    const qsizetype keptBytes = kKept[data[1] >> 5];
    const QByteArrayView body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    ApiAnswer whole;
    whole.status = status;
    whole.lengthChecked = lengthChecked;
    whole.body = body.toByteArray();
    const Outcome expected = decodeWith(*client, whole);

    // The reader, fed as ApiClient feeds it: a read at each arrival, one more at the end.
    BodyReader reader(keptBytes);
    Arrivals arrivals;
    std::uint32_t state = 0x9e3779b9u ^ plan;
    const std::uint32_t spread = kSpreads[plan & 7];
    for (qsizetype at = 0; at < body.size();) {
        state = state * 1664525u + 1013904223u;
        const qsizetype part = std::min<qsizetype>(1 + (state >> 8) % spread, body.size() - at);
        arrivals.arrive(body.sliced(at, part));
        reader.take(arrivals, lengthChecked ? body.size() : -1);
        at += part;
    }
    reader.take(arrivals, -1);
    if (reader.received() != body.size())
        fail("the reader lost or made up bytes");
    ApiAnswer read;
    read.status = status;
    read.lengthChecked = lengthChecked;
    read.parsed = reader.value();
    read.streamed = reader.streamed();
    read.body = reader.takeBody();
    if (read.streamed) {
        const std::string_view text(body.data(), std::size_t(body.size()));
        if (read.streamed->validUtf8 != isValidUtf8(text))
            fail("the UTF-8 verdict of the parts differs from the whole's");
        if (read.streamed->endedEarly != isTruncatedJson(text))
            fail("the parts and the whole differ on whether the text stopped early");
        if (!body.startsWith(read.body) || read.body.size() < std::min(keptBytes, body.size()))
            fail("the kept bytes are not the body's beginning");
    } else if (read.body != body) {
        fail("the body kept whole differs");
    }
    const Outcome got = decodeWith(*client, std::move(read));

    if ((expected.failure == nullptr) != (got.failure == nullptr))
        fail("read in parts, the answer succeeds or fails unlike the whole");
    if (expected.failure) {
        if (*expected.failure != *got.failure)
            fail("read in parts, the answer fails in another way");
        if (expected.message != got.message)
            fail("read in parts, the failure says something else");
    } else {
        if (expected.object != got.object)
            fail("read in parts, the answer's value differs");
        kept.push_back(Kept{got.object, expected.object});
        if (kept.size() > 4)
            kept.pop_front();
    }
    for (const Kept& earlier : kept) {
        if (earlier.read != earlier.whole)
            fail("a value kept from an earlier answer changed");
    }
    return 0;
}
