// A picked file on its way into a chat message's request body, against the bare work it consists
// of, in one run.
//
//   build/bench/chat/attachment_bench
//
// "shared" is what a file send does: the upload reader (regular file, at most 20 MB + 1 bytes
// read), the data URL, the file message body and its JSON text. "plain" does the same steps the
// plain way: QFile::readAll, toBase64, the same body built straight from the Base64 bytes, and its
// JSON text. Each time is the median of interleaved rounds, each round started with the memory
// of the round before handed back to the system (malloc_trim), so every size pays for touching
// fresh memory as a single send does (else a 2 MB round reuses warm memory that a 20 MB round
// never can: glibc gives large blocks back when they are freed). The extra peak memory of one
// shared pass over a 20 MB file is the peak resident size above what was resident before it (the
// peak is reset through /proc/self/clear_refs). Bounds: shared ≤ 1.2 × plain at 20 MB, extra peak
// ≤ 5 × the file, 20 MB ≤ 11 × 2 MB.

#include "bench_stats.h"
#include "core/attachments/file_types.h"
#include "core/attachments/upload_file_reader.h"
#include "core/chat/chat_files.h"
#include "core/json/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <functional>
#include <string>
#include <vector>

using namespace taliro;

namespace {

constexpr int kRounds = 11;
const QString kName = QStringLiteral("report.pdf");

std::string sharedBody(const QString& path)
{
    const QByteArray bytes = readUploadFile(UploadSource{kName, path});
    JsonObject body = chatfiles::fileMessageBody(kName, dataUrlText(mimeTypeForFile(kName), bytes),
                                                 QStringLiteral("group"), QStringLiteral("g-1"));
    return toJsonText(JsonValue(std::move(body)));
}

std::string plainBody(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray base64 = file.readAll().toBase64();
    JsonString url("data:application/pdf;base64,");
    url.append(boost::json::string_view(base64.constData(), std::size_t(base64.size())));
    JsonObject body;
    body["text"] = fromQString(QStringLiteral("上传文件：") + kName);
    body["fileOriginalName"] = fromQString(kName);
    body["fileDataUrl"] = std::move(url);
    body["groupId"] = "g-1";
    return toJsonText(JsonValue(std::move(body)));
}

QString writeFile(const QTemporaryDir& dir, qint64 size)
{
    const QString path = dir.filePath(QStringLiteral("file-%1.pdf").arg(size));
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(12345);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
        return {};
    return path;
}

qint64 statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The extra peak resident memory of one call, in bytes (-1 when it cannot be measured).
qint64 extraPeak(const std::function<std::size_t()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    malloc_trim(0);
    const qint64 before = statusKb("VmRSS:");
    const std::size_t size = work();
    const qint64 peak = statusKb("VmHWM:");
    if (before < 0 || peak < 0 || size == 0)
        return -1;
    return (peak - before) * 1024;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Times
{
    double shared = 0;
    double plain = 0;
    std::size_t sharedSize = 0;
    std::size_t plainSize = 0;
    long sharedFaults = 0;  // page faults of the last shared pass (fresh memory touched)
};

Times measure(const QString& path)
{
    std::vector<double> shared, plain;
    Times out;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        malloc_trim(0);
        const long faults = minorFaults();
        timer.start();
        out.sharedSize = sharedBody(path).size();
        shared.push_back(double(timer.nsecsElapsed()) / 1e6);
        out.sharedFaults = minorFaults() - faults;
        malloc_trim(0);
        timer.restart();
        out.plainSize = plainBody(path).size();
        plain.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    out.shared = bench::median(shared);
    out.plain = bench::median(plain);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const qint64 small = 2LL * 1024 * 1024;
    const qint64 large = kMaxUploadFileBytes;
    const QString smallPath = writeFile(dir, small);
    const QString largePath = writeFile(dir, large);
    if (smallPath.isEmpty() || largePath.isEmpty()) {
        std::printf("could not write the test files\n");
        return 1;
    }
    // Warm the page cache and the allocator once.
    sharedBody(largePath);
    plainBody(largePath);

    const Times at2 = measure(smallPath);
    const Times at20 = measure(largePath);
    const qint64 sharedPeak = extraPeak([&] { return sharedBody(largePath).size(); });
    const qint64 plainPeak = extraPeak([&] { return plainBody(largePath).size(); });

    const double ratio = at20.shared / at20.plain;
    const double growth = at20.shared / at2.shared;
    const double peakFactor = sharedPeak < 0 ? -1 : double(sharedPeak) / double(large);
    std::printf(" 2 MB: shared %.1f ms, plain %.1f ms (x%.2f)\n", at2.shared, at2.plain,
                at2.shared / at2.plain);
    std::printf("20 MB: shared %.1f ms, plain %.1f ms (x%.2f); body %zu bytes (plain %zu)\n",
                at20.shared, at20.plain, ratio, at20.sharedSize, at20.plainSize);
    std::printf("20 MB against 2 MB: x%.2f (page faults of a shared pass: %ld against %ld)\n",
                growth, at20.sharedFaults, at2.sharedFaults);
    std::printf(
        "extra peak memory at 20 MB: shared %.1f MB (x%.2f the file), plain %.1f MB (x%.2f)\n",
        double(sharedPeak) / (1024.0 * 1024.0), peakFactor, double(plainPeak) / (1024.0 * 1024.0),
        plainPeak < 0 ? -1.0 : double(plainPeak) / double(large));
    const bool sameBody = at20.sharedSize == at20.plainSize;
    if (!sameBody)
        std::printf("the two bodies differ in size\n");
    const bool ok = sameBody && ratio <= 1.2 && growth <= 11 && peakFactor >= 0 && peakFactor <= 5;
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return ok ? 0 : 1;
}
