#pragma once

// The entry point of a fuzz target:
//
//     TALIRO_FUZZ_TARGET(api_decode_fuzz)
//     {
//         ... feed `data`, `size` to the code under test ...
//         return 0;
//     }
//
// In the libFuzzer build (scripts/fuzz, TALIRO_LIBFUZZER defined) each target is a program of its
// own and this is its LLVMFuzzerTestOneInput. In the ordinary build every target is linked into
// the one seed runner (tests/fuzz), which looks the target up by name and feeds it its seed
// corpus, so a target that no longer builds or no longer passes its seeds fails the suite.
//
// A target checks what must hold for every input and calls fail() when it does not: the abort is
// a finding for libFuzzer and a failed test for the seed runner.

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace taliro::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// Adds a target to the seed runner's table (see seed_runner.cpp).
struct Registration
{
    Registration(const char* name, Entry entry);
};

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Code that needs an application object (QNetworkAccessManager, file names) gets one.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

}  // namespace taliro::fuzz

#ifdef TALIRO_LIBFUZZER
#define TALIRO_FUZZ_TARGET(name)                                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define TALIRO_FUZZ_TARGET(name)                                                                   \
    static int name##_entry(const std::uint8_t* data, std::size_t size);                           \
    static const ::taliro::fuzz::Registration name##_registration(#name, &name##_entry);           \
    static int name##_entry(const std::uint8_t* data, std::size_t size)
#endif
