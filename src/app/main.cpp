#include "app/taliro_native_app.h"
#include "core/brand/app_brand.h"
#include "ui/interface_locale.h"
#include "ui/theme/theme.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Taliro"));
    app.setOrganizationName(QStringLiteral("Taliro"));
    taliro::ui::installInterfaceLocale();
    taliro::ui::applyTheme(app);

    taliro::TaliroNativeApp window(taliro::AppBrand::load());
    window.show();
    return app.exec();
}
