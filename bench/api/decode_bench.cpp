// Decoding a 5 MB bootstrap answer through the platform client's decode step, against a bare
// Boost.JSON parse of the same bytes, in one run.

#include "bench_stats.h"
#include "bootstrap_generator.h"
#include "core/api/api_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using namespace taliro;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::string json = bench::generateBootstrapJson(5 * 1024 * 1024);
    ApiAnswer answer;
    answer.status = 200;
    answer.setCookie = "sid=abc; Path=/; HttpOnly";
    answer.body = QByteArray::fromStdString(json);
    ApiClient client(QStringLiteral("https://bench.example"));

    const int rounds = 15;
    std::vector<double> bare, decoded;
    std::size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        boost::system::error_code ec;
        const JsonValue value = boost::json::parse(json, ec);
        bare.push_back(timer.nsecsElapsed() / 1e6);
        sink += value.as_object().size();

        timer.restart();
        const JsonObject object = client.decode(answer, QStringLiteral("/api/bootstrap"));
        decoded.push_back(timer.nsecsElapsed() / 1e6);
        sink += object.size();
    }
    const double bareMedian = bench::median(bare);
    const double decodeMedian = bench::median(decoded);
    std::printf("document: %.1f MB, %d rounds (medians)\n", json.size() / 1048576.0, rounds);
    std::printf("bare parse:   %.2f ms\n", bareMedian);
    std::printf("client decode: %.2f ms\n", decodeMedian);
    std::printf("ratio decode/parse: %.3f (target <= 1.25)\n", decodeMedian / bareMedian);
    return sink == 0;
}
