// What src/app/main.cpp does, plus one event filter that notes when the window's first paint has
// been done (the next turn of the event loop after the first paint event, so the backing store
// has been flushed). It then prints "first-paint <ms>" on stdout, <ms> being CLOCK_MONOTONIC in
// milliseconds, the time since the process was forked read from /proc/self/stat, and the
// CLOCK_MONOTONIC times at which main() was entered, the application was made, the theme applied,
// the window made and shown; then it quits.

#include "first_paint_filter.h"

#include "app/taliro_native_app.h"
#include "core/brand/app_brand.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double clockMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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

struct Milestones
{
    double mainEntered = 0, application = 0, theme = 0, window = 0, shown = 0;
};
Milestones milestones;

}  // namespace

int main(int argc, char* argv[])
{
    milestones.mainEntered = clockMs(CLOCK_MONOTONIC);
    QApplication app(argc, argv);
    taliro::bench::FirstPaintFilter firstPaint([] {
        const double now = clockMs(CLOCK_MONOTONIC);
        const double sinceFork = clockMs(CLOCK_BOOTTIME) - processStartBootMs();
        std::printf("first-paint %.3f %.1f %.3f %.3f %.3f %.3f %.3f\n", now, sinceFork, milestones.mainEntered,
                    milestones.application, milestones.theme, milestones.window, milestones.shown);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    app.installEventFilter(&firstPaint);
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    milestones.application = clockMs(CLOCK_MONOTONIC);
    taliro::ui::applyTheme(app);
    milestones.theme = clockMs(CLOCK_MONOTONIC);

    taliro::TaliroNativeApp window(taliro::AppBrand::load());
    milestones.window = clockMs(CLOCK_MONOTONIC);
    window.show();
    milestones.shown = clockMs(CLOCK_MONOTONIC);
    return app.exec();
}
