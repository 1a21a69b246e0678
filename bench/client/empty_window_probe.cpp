// The baseline of startup_bench: an empty Qt Widgets window of the client's size, shown the way
// main.cpp shows the client's. Prints "first-paint <ms>" (CLOCK_MONOTONIC) once its first paint
// has been flushed, then quits.

#include "first_paint_filter.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    taliro::bench::FirstPaintFilter firstPaint([] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-paint %.3f\n", static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    app.installEventFilter(&firstPaint);
    QMainWindow window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
