// The client's own start-up (runTaliroClient, which is all main.cpp does) with one event filter
// that notes when the window's first paint has been flushed (first_paint_filter.h, the same end
// as the empty window's). It then prints "first-paint <ms> <since fork> <milestones...>": <ms>
// is CLOCK_MONOTONIC in milliseconds, <since fork> the time since the process was forked read
// from /proc/self/stat, then the CLOCK_MONOTONIC times at which main() was entered and each
// start-up step ended (application made, locale installed, theme applied, window made, shown),
// and the CPU time the process has used since its fork (all threads). Once the first paint that
// shows the sign-in card ("login-card") has been flushed too (the same pass as the window's, or a
// later one when the card is built after the first paint) it prints "card-paint <ms> <cpu>" and
// quits. With TALIRO_STARTUP_SHOT set it saves a picture of the window as it was first painted to
// that file, with TALIRO_STARTUP_CARD_SHOT one as it was when the card was first painted.

#include "first_paint_filter.h"

#include "app/taliro_native_app.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// Field 22 of /proc/self/stat: when the process started, in clock ticks after boot.
double processStartBootMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields after the command name start at field 3 (state).
    const qsizetype index = 22 - 3;
    if (fields.size() <= index)
        return -1;
    return fields[index].toDouble() * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char* argv[])
{
    using taliro::StartupStep;
    const double mainEntered = taliro::bench::clockMs();
    double steps[5] = {};
    std::unique_ptr<taliro::bench::FirstPaintFilter> firstPaint;
    std::unique_ptr<taliro::bench::FirstPaintFilter> cardPaint;
    bool firstPaintReported = false;
    bool cardPaintPending = false;
    const auto shoot = [](const char* variable) {
        const QString shot = qEnvironmentVariable(variable);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!shot.isEmpty() && qobject_cast<taliro::TaliroNativeApp*>(window))
                window->grab().save(shot);
        }
    };
    double cardAt = 0;
    double cardCpu = 0;
    const auto reportCard = [&] {
        std::printf("card-paint %.3f %.3f\n", cardAt, cardCpu);
        std::fflush(stdout);
        shoot("TALIRO_STARTUP_CARD_SHOT");
        QCoreApplication::quit();
    };
    return taliro::runTaliroClient(argc, argv, [&](StartupStep step, QApplication& app) {
        steps[static_cast<int>(step)] = taliro::bench::clockMs();
        if (step != StartupStep::applicationMade)
            return;
        firstPaint = std::make_unique<taliro::bench::FirstPaintFilter>([&] {
            const double now = taliro::bench::clockMs();
            const double sinceFork = taliro::bench::clockMs(CLOCK_BOOTTIME) - processStartBootMs();
            std::printf("first-paint %.3f %.1f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", now,
                        sinceFork, mainEntered, steps[0], steps[1], steps[2], steps[3], steps[4],
                        taliro::bench::clockMs(CLOCK_PROCESS_CPUTIME_ID));
            std::fflush(stdout);
            shoot("TALIRO_STARTUP_SHOT");
            firstPaintReported = true;
            if (cardPaintPending)
                reportCard();
        });
        // The card's paint in the same pass as the window's is reported after it.
        cardPaint
            = std::make_unique<taliro::bench::FirstPaintFilter>(QStringLiteral("login-card"), [&] {
                  cardAt = taliro::bench::clockMs();
                  cardCpu = taliro::bench::clockMs(CLOCK_PROCESS_CPUTIME_ID);
                  cardPaintPending = true;
                  if (firstPaintReported)
                      reportCard();
              });
        app.installEventFilter(firstPaint.get());
        app.installEventFilter(cardPaint.get());
    });
}
