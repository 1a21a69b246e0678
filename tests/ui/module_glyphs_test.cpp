/*
 * Checks the path from a module's icon name to the picture painted for it: glyphForIconName turns
 * the name into a Glyph, and drawn() renders that to an image which the tests compare pixel by
 * pixel. One test takes the modules singly, another holds them against each other, and a third
 * compares chosen pairs of glyphs that must not be mistaken for one another.
 */
#include "core/modules/app_module.h"
#include "ui/glyph_icons.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>

using namespace taliro;
using namespace taliro::ui;

namespace {

// Size, format and colour are the same for each glyph, so two images differ only where the
// drawings do. The transparent ground lets an empty drawing be recognised.
QImage drawn(Glyph glyph)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGlyph(painter, QRectF(0, 0, 48, 48), glyph, Qt::black);
    return image;
}

}  // namespace

// Every module of the table has an outline icon of its own, drawn by the shared painter.
class ModuleGlyphsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyModuleHasItsGlyph_data();
    void everyModuleHasItsGlyph();
    void noTwoModulesShareAGlyph();
    void stateGlyphsDiffer_data();
    void stateGlyphsDiffer();
};

void ModuleGlyphsTest::everyModuleHasItsGlyph_data()
{
    QTest::addColumn<QString>("iconName");
    const auto& modules = appModuleDefinitions();
    // The count is fixed on purpose: a module added to or taken from the table fails here until
    // the number is changed too.
    QCOMPARE(modules.size(), std::size_t(25));
    for (const auto& module : modules)
        QTest::newRow(qPrintable(module.id)) << module.iconName;
}

void ModuleGlyphsTest::everyModuleHasItsGlyph()
{
    QFETCH(QString, iconName);
    QVERIFY(!iconName.trimmed().isEmpty());
    const Glyph glyph = glyphForIconName(iconName);
    // The generic glyph is for names the painter does not know.
    QVERIFY(glyph != Glyph::apps);
    const QImage image = drawn(glyph);
    QImage blank(image.size(), image.format());
    blank.fill(Qt::transparent);
    QVERIFY(image != blank);
}

// Sharing is looked for at three depths: the same icon name, two names leading to one Glyph, and
// two Glyph values whose drawings come out identical.
void ModuleGlyphsTest::noTwoModulesShareAGlyph()
{
    QSet<QString> names;
    QHash<int, QString> glyphOwners;
    QList<QPair<QString, QImage>> images;
    for (const auto& module : appModuleDefinitions()) {
        QVERIFY2(!names.contains(module.iconName), qPrintable(module.iconName));
        names.insert(module.iconName);
        const Glyph glyph = glyphForIconName(module.iconName);
        QVERIFY2(!glyphOwners.contains(int(glyph)),
                 qPrintable(module.label + QStringLiteral(" shares its glyph with ")
                            + glyphOwners.value(int(glyph))));
        glyphOwners.insert(int(glyph), module.label);
        const QImage image = drawn(glyph);
        // Each drawing is held against the ones before it, so a pair is compared once: 300
        // comparisons for 25 modules.
        for (const auto& [other, seen] : std::as_const(images))
            QVERIFY2(seen != image,
                     qPrintable(module.label + QStringLiteral(" looks like ") + other));
        images.append({module.label, image});
    }
}

void ModuleGlyphsTest::stateGlyphsDiffer_data()
{
    QTest::addColumn<int>("glyph");
    QTest::addColumn<int>("other");
    // A state and its opposite, and the meeting icons against what they replaced.
    QTest::newRow("camera off") << int(Glyph::videoOff) << int(Glyph::video);
    QTest::newRow("microphone off") << int(Glyph::microphoneOff) << int(Glyph::microphone);
    QTest::newRow("hang up") << int(Glyph::callEnd) << int(Glyph::back);
    QTest::newRow("power") << int(Glyph::power) << int(Glyph::stop);
    QTest::newRow("person with a plus") << int(Glyph::personAdd) << int(Glyph::person);
    QTest::newRow("forward to inbox") << int(Glyph::forwardToInbox) << int(Glyph::campaign);
    QTest::newRow("monitor") << int(Glyph::monitor) << int(Glyph::screenShare);
    QTest::newRow("application window") << int(Glyph::appWindow) << int(Glyph::monitor);
}

void ModuleGlyphsTest::stateGlyphsDiffer()
{
    QFETCH(int, glyph);
    QFETCH(int, other);
    const QImage image = drawn(Glyph(glyph));
    QImage blank(image.size(), image.format());
    blank.fill(Qt::transparent);
    // Checked first because a glyph that paints nothing would also differ from its counterpart.
    QVERIFY(image != blank);
    QVERIFY(image != drawn(Glyph(other)));
}

QTEST_MAIN(ModuleGlyphsTest)
#include "module_glyphs_test.moc"
