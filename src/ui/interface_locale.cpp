#include "ui/interface_locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>

#include <vector>

namespace taliro::ui {

namespace {

Q_LOGGING_CATEGORY(lcLocale, "taliro.locale")

// Qt texts a person meets that Qt's zh_CN catalogue leaves in English (Qt 6 moved them to a new
// context the catalogue does not know yet). Asked after Qt's own catalogues.
class MissingQtTexts final : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        struct Text
        {
            const char* context;
            const char* source;
            const char* chinese;
        };
        static constexpr Text kTexts[] = {
            // The type column of the file dialog.
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
        };
        if (!context || !sourceText)
            return {};
        for (const Text& text : kTexts) {
            if (qstrcmp(text.context, context) == 0 && qstrcmp(text.source, sourceText) == 0)
                return QString::fromUtf8(text.chinese);
        }
        return {};
    }
};

// The translators of the last call, owned by the application object.
std::vector<QPointer<QTranslator>>& installedTranslators()
{
    static std::vector<QPointer<QTranslator>> translators;
    return translators;
}

}  // namespace

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

InterfaceLocale installInterfaceLocale(const QString& folder)
{
    InterfaceLocale result;
    result.locale = QLocale::system();
    if (result.locale.language() != QLocale::Chinese)
        result.locale = QLocale(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(result.locale);

    auto& translators = installedTranslators();
    for (const QPointer<QTranslator>& translator : translators)
        delete translator.data();  // its destructor takes it out of the application
    translators.clear();

    QObject* application = QCoreApplication::instance();
    std::vector<QTranslator*> found;
    for (const QString& catalogue : kQtCatalogues) {
        auto* translator = new QTranslator(application);
        // Tries the locale's UI languages in turn: qtbase_zh_Hans_CN, qtbase_zh_CN, qtbase_zh.
        if (translator->load(result.locale, catalogue, QStringLiteral("_"), folder)) {
            result.loaded.append(translator->filePath());
            found.push_back(translator);
        } else {
            delete translator;
            result.missing.append(catalogue);
        }
    }
    // The last translator installed is asked first: the gaps go in before Qt's catalogues, so
    // those answer whatever they know.
    if (!found.empty() && result.locale.script() == QLocale::SimplifiedHanScript)
        found.insert(found.begin(), new MissingQtTexts(application));
    for (QTranslator* translator : found) {
        QCoreApplication::installTranslator(translator);
        translators.emplace_back(translator);
    }
    if (!result.missing.isEmpty()) {
        qCWarning(lcLocale).noquote()
            << QStringLiteral("Qt's own texts stay English: no %1 translation of %2 in %3")
                   .arg(result.locale.name(), result.missing.join(QStringLiteral(", ")), folder);
    }
    return result;
}

}  // namespace taliro::ui
