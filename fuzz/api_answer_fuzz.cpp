// Sends one request through the platform client's real path (ApiClient::get) to a network whose
// reply this target writes: the status line and headers, then the body in parts of random sizes
// as the network hands them in, then the end of the reply (clean, the connection closed after the
// status line, or no answer at all). The client reads it as it reads any reply: its body reader
// takes each part at readyRead and what is left at the end, with the length the reply announced;
// the cut-short checks of the whole answer follow, then the decoding. It checks that
//  - it never crashes, hangs or trips a sanitizer (values live in answer storage, which the
//    sanitizers see into);
//  - the outcome is the one the whole answer calls for: a network failure when the connection
//    failed, or when the body is longer or shorter than announced; otherwise the outcome of
//    decoding the whole text at once (the same object, or the same failure of the same kind and
//    text: not JSON, not UTF-8, cut short, the server's error);
//  - the session cookie afterwards is the one decoding the whole answer leaves, and an answer
//    failed as cut short or broken leaves it as it was;
//  - values kept from earlier answers still read as they did after later answers were read and
//    let go, and the client lets go of every reply once its answer is read;
//  - the body reader alone, fed the same parts, judges a body it let go of as the whole text
//    does (UTF-8, stopped early) and keeps the body's beginning.
// The client keeps only a small beginning of the body before it lets the rest go (set per input),
// so short inputs reach the branch that parses a large body as it arrives.
//
// Input layout:
//  byte 0: bits 0-2 the sizes of the parts; bit 3: the last part comes with the end of the reply
//          (read after the end, not at a readyRead); the rest seeds the sizes;
//  byte 1: bits 0-3 the status; bit 4: a Set-Cookie header; bits 5-7 how much of the body is kept
//          before the rest is let go;
//  byte 2: bits 0-1 the announced length: none (chunked or ended by the close), the body's, more
//          or fewer than the body's bytes (by 1 + bits 4-7); bits 2-3 the end: clean (0, 1), the
//          connection closed after the status line (2), no answer at all (3);
//  the rest is the body.

#include "core/api/api_client.h"
#include "core/api/body_reader.h"
#include "core/json/json.h"
#include "core/net/network.h"
#include "core/net/transport_error_text.h"

#include "fuzz_target.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <typeinfo>
#include <vector>

using namespace taliro;
using taliro::fuzz::fail;

namespace {

constexpr std::array<int, 16> kStatuses{200, 200, 201, 204, 299, 400, 401, 403,
                                        404, 409, 422, 500, 502, 503, 302, 100};
constexpr std::array<qsizetype, 8> kKept{0, 1, 64, 512, 1024, 2048, 4096, BodyReader::kKeptBytes};
// Parts of 1 to this many bytes (the smallest split every character and token somewhere).
constexpr std::array<std::uint32_t, 8> kSpreads{3, 8, 32, 128, 512, 1500, 4096, 16384};

enum class Announced { none, exact, more, fewer };
enum class End { clean, closedAfterStatus, noAnswer };

// One answer as the network hands it in.
struct Script
{
    int status = 200;
    bool setCookie = false;
    std::optional<qint64> announced;  // Content-Length
    End end = End::clean;
    std::vector<QByteArray> parts;
    bool lastWithTheEnd = false;
};

// A reply written from a script: the head (metaDataChanged) from the event loop, then each part
// (readyRead) and the end (finished) from the next turn of it.
class ScriptedReply final : public QNetworkReply
{
public:
    ScriptedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                  const Script& script, QObject* parent)
        : QNetworkReply(parent), m_script(script)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // The head comes from the event loop, the rest step by step after it.
    void begin() { next(); }

    void abort() override
    {
        if (isFinished())
            return;
        m_aborted = true;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        Q_EMIT errorOccurred(OperationCanceledError);
        Q_EMIT finished();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_ready.size() - m_read + QIODevice::bytesAvailable();
    }

    // Sets `reply` up as the script's end leaves it (for the expected failure's text).
    static void failLike(ScriptedReply& reply, End end)
    {
        if (end == End::closedAfterStatus)
            reply.setError(RemoteHostClosedError, QStringLiteral("Connection closed"));
        else if (end == End::noAnswer)
            reply.setError(ConnectionRefusedError, QStringLiteral("Connection refused"));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 size = std::min<qint64>(maxSize, m_ready.size() - m_read);
        if (size > 0)
            std::memcpy(data, m_ready.constData() + m_read, std::size_t(size));
        m_read += size;
        if (m_read == m_ready.size()) {
            m_ready.clear();
            m_read = 0;
        }
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void next()
    {
        QMetaObject::invokeMethod(
            this, [this] { step(); }, Qt::QueuedConnection);
    }
    void step()
    {
        if (m_aborted)
            return;
        if (m_script.end == End::noAnswer) {
            end();
            return;
        }
        if (!m_headSent) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_script.status);
            if (m_script.setCookie)
                setRawHeader("Set-Cookie", "sid=after; Path=/; HttpOnly");
            if (m_script.announced)
                setRawHeader("Content-Length", QByteArray::number(*m_script.announced));
            m_headSent = true;
            Q_EMIT metaDataChanged();
            next();
            return;
        }
        // The parts, each told by readyRead as the network's thread hands it over.
        const std::size_t parts = m_script.parts.size();
        const std::size_t told = m_script.lastWithTheEnd && parts > 0 ? parts - 1 : parts;
        for (std::size_t part = 0; part < told && !m_aborted; ++part) {
            m_ready += m_script.parts[part];
            Q_EMIT readyRead();
        }
        if (m_aborted)
            return;
        if (told < parts)
            m_ready += m_script.parts[told];
        end();
    }
    void end()
    {
        failLike(*this, m_script.end);
        setFinished(true);
        if (error() != NoError)
            Q_EMIT errorOccurred(error());
        Q_EMIT finished();
    }

    Script m_script;
    bool m_headSent = false;
    QByteArray m_ready;
    qint64 m_read = 0;
    bool m_aborted = false;
};

// Answers every request with the script of the moment.
class ScriptedNetwork final : public QNetworkAccessManager
{
public:
    Script script;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice*) override
    {
        auto* reply = new ScriptedReply(operation, request, script, this);
        reply->begin();
        return reply;
    }
};

struct Outcome
{
    const std::type_info* failure = nullptr;  // none: success
    QString message;
    JsonObject object;
};

void take(Outcome& outcome, const AppException& error)
{
    outcome.failure = &typeid(error);
    outcome.message = error.message();
}

Outcome decodeWith(ApiClient& client, ApiAnswer answer)
{
    Outcome outcome;
    try {
        outcome.object = client.decode(std::move(answer), QStringLiteral("/api/bootstrap"));
    } catch (const AppException& error) {
        take(outcome, error);
    } catch (...) {
        fail("a failure that is not the client's own");
    }
    return outcome;
}

QCoro::Task<void> request(ApiClient* client, Outcome* outcome, bool* done)
{
    try {
        outcome->object = co_await client->get(QStringLiteral("/api/bootstrap"));
    } catch (const AppException& error) {
        take(*outcome, error);
    } catch (...) {
        fail("a failure that is not the client's own");
    }
    *done = true;
}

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

// The body reader alone, fed the same parts: where it let go of the body after its first bytes,
// its UTF-8 verdict and whether the text stopped early are what the whole text says, and what it
// kept is the body's beginning.
void checkReaderVerdicts(const Script& script, QByteArrayView body, qsizetype keptBytes)
{
    BodyReader reader(keptBytes);
    Arrivals arrivals;
    for (const QByteArray& part : script.parts) {
        arrivals.arrive(part);
        reader.take(arrivals, script.announced.value_or(-1));
    }
    reader.take(arrivals, -1);
    if (reader.received() != body.size())
        fail("the reader lost or made up bytes");
    reader.value();
    const std::optional<ApiAnswer::Streamed> streamed = reader.streamed();
    const QByteArray keptBody = reader.takeBody();
    if (streamed) {
        const std::string_view text(body.data(), std::size_t(body.size()));
        if (streamed->validUtf8 != isValidUtf8(text))
            fail("the UTF-8 verdict of the parts differs from the whole's");
        if (streamed->endedEarly != isTruncatedJson(text))
            fail("the parts and the whole differ on whether the text stopped early");
        if (!body.startsWith(keptBody) || keptBody.size() < std::min(keptBytes, body.size()))
            fail("the kept bytes are not the body's beginning");
    } else if (keptBody != body) {
        fail("the body kept whole differs");
    }
}

struct Kept
{
    JsonObject read;  // the client's, in its answer's storage
    JsonObject whole;  // the same answer parsed whole, on the heap
};

}  // namespace

TALIRO_FUZZ_TARGET(api_answer_fuzz)
{
    if (size < 3)
        return 0;
    fuzz::ensureApplication();
    static auto* network = new ScriptedNetwork();
    static ApiClient* client = new ApiClient(QStringLiteral("https://platform.example"), network);
    static ApiClient* reference = new ApiClient(QStringLiteral("https://platform.example"));
    static std::deque<Kept> kept;
    const QString before = QStringLiteral("sid=before");
    for (ApiClient* each : {client, reference}) {
        each->setCookie(before);
        each->setOnUnauthorized([] {});
    }

    const std::uint8_t plan = data[0];
    const std::uint8_t framing = data[2];
    const QByteArrayView body(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    Script& script = network->script;
    script = Script();
    script.status = kStatuses[data[1] & 0x0f];
    script.setCookie = data[1] & 0x10;
    const qsizetype keptBytes = kKept[data[1] >> 5];
    client->setKeptAnswerBytes(keptBytes);
    const qint64 off = 1 + (framing >> 4);
    switch (Announced(framing & 3)) {
    case Announced::none:
        break;
    case Announced::exact:
        script.announced = body.size();
        break;
    case Announced::more:
        script.announced = body.size() + off;
        break;
    case Announced::fewer:
        script.announced = std::max<qint64>(0, body.size() - off);
        break;
    }
    const int end = (framing >> 2) & 3;
    script.end = end == 3 ? End::noAnswer : end == 2 ? End::closedAfterStatus : End::clean;
    script.lastWithTheEnd = plan & 8;
    std::uint32_t state = 0x9e3779b9u ^ plan;
    const std::uint32_t spread = kSpreads[plan & 7];
    for (qsizetype at = 0; at < body.size();) {
        state = state * 1664525u + 1013904223u;
        const qsizetype part = std::min<qsizetype>(1 + (state >> 8) % spread, body.size() - at);
        script.parts.push_back(body.sliced(at, part).toByteArray());
        at += part;
    }

    checkReaderVerdicts(script, body, keptBytes);

    // What the whole answer calls for.
    Outcome expected;
    bool broken = false;  // no whole answer: nothing of it may change the client
    {
        ScriptedReply like(QNetworkAccessManager::GetOperation, QNetworkRequest(), Script(),
                           nullptr);
        ScriptedReply::failLike(like, script.end);
        // Qt tells nothing of a body that carries none whatever its headers say.
        const bool lengthMatters = script.announced && script.status != 204
            && !(script.status >= 100 && script.status < 200);
        if (script.end != End::clean) {
            take(expected, NetworkException(net::transportErrorText(like)));
            broken = true;
        } else if (lengthMatters && *script.announced != body.size()) {
            take(expected, NetworkException(net::cutShortText()));
            broken = true;
        } else {
            ApiAnswer whole;
            whole.status = script.status;
            if (script.setCookie)
                whole.setCookie = "sid=after; Path=/; HttpOnly";
            whole.lengthChecked = lengthMatters;
            whole.body = body.toByteArray();
            expected = decodeWith(*reference, whole);
        }
    }

    Outcome got;
    bool done = false;
    request(client, &got, &done);
    for (int turns = 0; !done; ++turns) {
        if (turns > 1'000'000)
            fail("the answer never ended");
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!network->findChildren<QNetworkReply*>().isEmpty())
        fail("the client did not let go of the reply");

    if ((expected.failure == nullptr) != (got.failure == nullptr))
        fail("the answer succeeds or fails unlike the whole");
    if (expected.failure) {
        if (*expected.failure != *got.failure)
            fail("the answer fails in another way than the whole");
        if (expected.message != got.message)
            fail("the answer's failure says something else than the whole's");
    } else {
        if (expected.object != got.object)
            fail("the answer's value differs from the whole's");
        kept.push_back(Kept{got.object, expected.object});
        if (kept.size() > 4)
            kept.pop_front();
    }
    // The reference decoded only whole answers: a broken one leaves its cookie as it was.
    if (client->cookie() != reference->cookie())
        fail("the session cookie is not the one the whole answer leaves");
    if (broken && client->cookie() != before)
        fail("an answer that never came whole changed the session cookie");
    for (const Kept& earlier : kept) {
        if (earlier.read != earlier.whole)
            fail("a value kept from an earlier answer changed");
    }
    return 0;
}
