#pragma once

class QApplication;

namespace taliro::ui {

// Installs the application's stylesheet and fonts.
void applyTheme(QApplication& app);

}  // namespace taliro::ui
