#pragma once

// The interface speaks Chinese whatever the system locale: Qt's own texts (file dialogs,
// standard buttons, context menus, the errors Qt words for a failed connection) come from Qt's
// Chinese translations, and dates, calendars and numbers follow the Chinese locale.

#include <QLocale>
#include <QString>
#include <QStringList>

namespace taliro::ui {

// The Qt catalogues the client's widgets draw their texts from.
inline const QStringList kQtCatalogues{QStringLiteral("qtbase"), QStringLiteral("qtmultimedia")};

struct InterfaceLocale
{
    QLocale locale;  // the default locale from now on
    QStringList loaded;  // the translation files installed
    QStringList missing;  // the catalogues no translation was found for
};

// Qt's own translations as installed with Qt.
QString qtTranslationsFolder();

// Call once the application object exists and before the first widget is built (a widget keeps
// the locale it was built with). The system locale stays the default when it is Chinese already
// (zh_TW keeps its traditional texts); any other becomes Chinese (China). Qt's translations for
// that locale are installed from `folder` (with the few texts Qt's zh_CN catalogue lacks filled
// in); without them the client runs as before with Qt's texts in English, which is logged once.
// A later call replaces the translators of an earlier one.
InterfaceLocale installInterfaceLocale(const QString& folder = qtTranslationsFolder());

}  // namespace taliro::ui
