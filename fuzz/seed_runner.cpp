// Runs fuzz targets on their seed corpus outside libFuzzer:
//   fuzz_seed_runner TARGET SEED_FOLDER
// Every seed goes in whole and cut after each of its first 4096 bytes (answers cut off by the
// network). A target that aborts fails the run; so do an unknown target and an empty folder.

#include "fuzz_target.h"

#include <QDir>
#include <QFile>

#include <map>
#include <string>
#include <vector>

namespace taliro::fuzz {

namespace {

std::map<std::string, Entry>& targets()
{
    static std::map<std::string, Entry> table;
    return table;
}

}  // namespace

Registration::Registration(const char* name, Entry entry)
{
    targets()[name] = entry;
}

}  // namespace taliro::fuzz

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto& targets = taliro::fuzz::targets();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET SEED_FOLDER\ntargets:", argv[0]);
        for (const auto& [name, entry] : targets)
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    const auto target = targets.find(argv[1]);
    if (target == targets.end()) {
        std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const QStringList seeds = folder.entryList(QDir::Files, QDir::Name);
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[2]);
        return 2;
    }
    constexpr qsizetype kCutLimit = 4096;
    long runs = 0;
    for (const QString& seed : seeds) {
        QFile file(folder.filePath(seed));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        const QByteArray bytes = file.readAll();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        target->second(data, std::size_t(bytes.size()));
        for (qsizetype cut = 0; cut < std::min(bytes.size(), kCutLimit); ++cut) {
            // A copy of exactly `cut` bytes, so a read past the end is seen by the sanitizers.
            const std::vector<std::uint8_t> head(data, data + cut);
            target->second(head.data(), head.size());
        }
        runs += 1 + std::min(bytes.size(), kCutLimit);
    }
    std::printf("%s: %lld seeds, %ld runs, no finding\n", argv[1],
                static_cast<long long>(seeds.size()), runs);
    return 0;
}
