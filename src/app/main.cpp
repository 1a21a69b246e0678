#include "ui/theme/theme.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Taliro"));
    taliro::ui::applyTheme(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Taliro"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
