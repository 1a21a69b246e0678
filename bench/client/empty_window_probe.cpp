// The baseline of startup_bench: an empty Qt Widgets window of the client's size, shown the way
// the client shows its own. Once its first paint has been flushed it prints
// "first-paint <now> <main> <application> <shown> <cpu>" (CLOCK_MONOTONIC milliseconds: now, and
// when main() was entered, the application made and the window shown; then the CPU time the
// process has used since its fork, all threads), then quits.
// With --chinese-text the window shows one line of Chinese text in the client's font families:
// what Qt's font system alone costs the first paint of any window that shows Chinese.

#include "first_paint_filter.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdio>

int main(int argc, char* argv[])
{
    const double mainEntered = taliro::bench::clockMs();
    QApplication app(argc, argv);
    const double application = taliro::bench::clockMs();
    double shown = 0;
    taliro::bench::FirstPaintFilter firstPaint([&] {
        std::printf("first-paint %.3f %.3f %.3f %.3f %.3f\n", taliro::bench::clockMs(), mainEntered,
                    application, shown, taliro::bench::clockMs(CLOCK_PROCESS_CPUTIME_ID));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    app.installEventFilter(&firstPaint);
    QMainWindow window;
    window.resize(1280, 800);
    if (argc > 1 && qstrcmp(argv[1], "--chinese-text") == 0) {
        auto* text = new QLabel(QStringLiteral("星河教育科技账号登录"));
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setFamilies({QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
                          QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("sans-serif")});
        font.setPixelSize(30);
        text->setFont(font);
        text->setAlignment(Qt::AlignCenter);
        window.setCentralWidget(text);
    }
    window.show();
    shown = taliro::bench::clockMs();
    return app.exec();
}
