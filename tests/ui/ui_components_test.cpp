// Layout components, the external opener, the attachment picker and the toast, offscreen.

#include "wait_for.h"
#include "core/app_exception.h"
#include "core/ports/attachment_picker.h"
#include "core/storage/app_folders.h"
#include "core/workspace_pages/attachment_opener.h"
#include "platform/gui/desktop_external_opener.h"
#include "platform/gui/native_attachment_picker.h"
#include "ui/glyph_icons.h"
#include "ui/layout/flow_row.h"
#include "ui/layout/info_row.h"
#include "ui/layout/layout_grid.h"
#include "ui/layout/page_pad.h"
#include "ui/layout/section_title.h"
#include "ui/shaped_line.h"
#include "ui/toast_widget.h"

#include "fake_external_opener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <optional>

using namespace taliro;
using namespace taliro::ui;

namespace {

using testing::RecordingOpener;

// Stands in for the native dialog in pickGoesThroughTheInstalledPicker: it records the options it
// was called with and hands back a prepared list, so no window opens.
class ScriptedPicker : public AttachmentPicker
{
public:
    QCoro::Task<QList<PickedAttachment>> pickFiles(AttachmentPickOptions options) override
    {
        seen = options;
        // Returning a copy leaves `answer` intact, so the test can still compare the picked list
        // against it afterwards.
        QList<PickedAttachment> result = answer;
        co_return result;
    }
    // Stays empty until pickFiles has run, so has_value() proves that the call reached this
    // picker.
    std::optional<AttachmentPickOptions> seen;
    QList<PickedAttachment> answer;
};

// Creates or overwrites a fixture file. A failed QVERIFY2 returns from this helper alone: the test
// is marked as failed, but the caller carries on. The file is closed on return, so its bytes are
// on disk before a caller looks at its size.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Finds the picker's dialog among the top-level windows, since the picker does not expose it.
// Gives null while no dialog is up, so callers poll it with QTRY_VERIFY.
QFileDialog* openFileDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The visibility check skips a dialog that was closed but has not been destroyed yet, such
        // as one left by the previous test.
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Lets a plain test slot start a task and go on to drive the dialog. The coroutine runs at once up
// to its first suspension and writes `*out` when the task finishes, so `out` must outlive it. The
// optional separates "not finished" (no value) from "finished with nothing" (an empty list).
// `task` is taken by value so that the coroutine frame owns it while suspended.
QCoro::Task<> collect(QCoro::Task<QList<PickedAttachment>> task,
                      std::optional<QList<PickedAttachment>>* out)
{
    *out = co_await std::move(task);
}

// The rectangle of the pixels `paint` inks on a white image.
QRect inkOf(const std::function<void(QPainter&)>& paint)
{
    // Larger than the 220x40 box at (10, 8) that the caller draws into, which ends at x 230 and y
    // 48, so glyphs that spill over by a pixel or two are not clipped.
    QImage image(240, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        QFont font = QApplication::font();
        // A fixed pixel size gives the drawings under comparison the same font, whatever the
        // application's default size is.
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(Qt::black);
        paint(painter);
    }
    // Starts out null. Uniting a null rectangle with a pixel gives that pixel, so the result is
    // the tight bounds of the ink, or an empty rectangle if nothing was drawn. Faint antialiased
    // pixels count as ink too.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

}  // namespace

// Qt Test runs the private slots in declaration order, with initTestCase once before them and
// cleanup after each test. A slot ending in _data fills the table for the test of the same name.
// The files made in initTestCase are shared, so a test that changes or removes them affects the
// ones after it.
class UiComponentsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void layoutGridColumns_data();
    void layoutGridColumns();
    void layoutGridWrapsIntoRows();
    void layoutGridEmptyTakesNoHeight();
    void layoutGridSkipsHiddenChildren();
    void flowRowKeepsTheHeightOfItsLines();
    void simpleComponents();

    void openExternalTarget_data();
    void openExternalTarget();
    void openExternalTargetReportsAnOpenerFailure();
    void desktopOpenerRefusesWhatOpenExternalTargetRefuses();

    void pickedAttachmentsFromPaths();
    void nameFilterFollowsTheExtensions();
    void nativePickerCancelGivesEmptyList();
    void nativePickerReturnsTheChosenFile();
    void pickGoesThroughTheInstalledPicker();

    void toastShowsForItsDurationThenHides();
    void glyphsAreDistinctAndFollowTheirState();
    void shapedLineDrawsWhereDrawTextDoes();
    void moduleIconNamesMapToTheirGlyphs();

private:
    // Scratch folder that holds the files of the whole run; it is deleted together with the test
    // object.
    QTemporaryDir m_root;
    // Folder whose files may be opened, as storage::downloadFolder() reports it. Replaces {dl} in
    // the target table.
    QString m_downloads;
    // Sibling tree outside the download folder, for targets that must be refused. Replaces {out}
    // in the target table.
    QString m_outside;
};

void UiComponentsTest::initTestCase()
{
    QVERIFY(m_root.isValid());
    // The download folder lives under the runtime folder; keep it inside the scratch folder.
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    QVERIFY(storage::ensurePrivateFolder(runtime));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("cache"))));
    // Must come after both variables are set, because the folder is looked up from the
    // environment. The check that follows stops the run from writing into the user's real runtime
    // folder.
    m_downloads = storage::downloadFolder();
    QVERIFY(m_downloads.startsWith(runtime));

    m_outside = m_root.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(m_outside));
    // Four bytes long; pickedAttachmentsFromPaths expects exactly that size.
    writeFile(m_downloads + QStringLiteral("/报告.pdf"), "%PDF");
    writeFile(m_outside + QStringLiteral("/secret.txt"), "secret");
    writeFile(m_downloads + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    // The owner's execute bit is what sets this file apart from an ordinary download.
    QFile::setPermissions(m_downloads + QStringLiteral("/run.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(m_downloads + QStringLiteral("/launcher.desktop"), "[Desktop Entry]\nExec=true\n");
    // The link itself lies in the download folder while its target does not, so a check of the
    // link's own path would accept it.
    QVERIFY(QFile::link(m_outside + QStringLiteral("/secret.txt"),
                        m_downloads + QStringLiteral("/link.txt")));
    QVERIFY(QDir().mkpath(m_downloads + QStringLiteral("/folder")));
}

void UiComponentsTest::cleanup()
{
    // Runs after a failed test as well, so a fake picker installed by one test cannot answer for
    // the next.
    NativeAttachmentPicker::install(nullptr);
}

// ---- LayoutGrid -------------------------------------------------------------------------------

void UiComponentsTest::layoutGridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("cell");
    // Three columns have two gaps of 12, hence 24. The division drops the remainder: 976 / 3 gives
    // 325, and one pixel on the right stays unused.
    QTest::newRow("1000: three") << 1000 << 3 << (1000 - 24) / 3;
    QTest::newRow("901: three") << 901 << 3 << (901 - 24) / 3;
    // Upper edge of the two-column range: (900 - 12) / 2 = 444. Together with the 901 row it pins
    // the switch to three columns.
    QTest::newRow("900: two") << 900 << 2 << 444;
    QTest::newRow("561: two") << 561 << 2 << (561 - 12) / 2;
    // Last width with a single column, which has no gap to subtract, so the cell takes the full
    // width.
    QTest::newRow("560: one") << 560 << 1 << 560;
    QTest::newRow("500: one") << 500 << 1 << 500;
}

void UiComponentsTest::layoutGridColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(int, cell);
    QCOMPARE(LayoutGrid::columnsForWidth(width), columns);
    QCOMPARE(LayoutGrid::cellWidthForWidth(width), cell);

    // The same rule in a real layout pass: the first row holds `columns` cells of that width.
    QWidget host;
    auto* grid = new LayoutGrid(&host);
    QList<QWidget*> cards;
    for (int i = 0; i < 4; ++i) {
        auto* card = new QWidget;
        card->setFixedHeight(40);
        grid->addWidget(card);
        cards.append(card);
    }
    // The host is never shown, so no layout pass happens by itself; the geometry is applied by
    // hand.
    grid->setGeometry(QRect(0, 0, width, grid->heightForWidth(width)));
    for (int i = 0; i < 4; ++i) {
        // Cells fill row by row. At width 900, card 3 is in column 1, row 1: x = 1 * (444 + 12) =
        // 456 and y = 1 * (40 + 12) = 52.
        const int column = i % columns;
        const int row = i / columns;
        QCOMPARE(cards[i]->geometry(), QRect(column * (cell + 12), row * (40 + 12), cell, 40));
    }
}

// Uses cards of unequal height to check that rows are spaced by their tallest card, and that a
// shown host lays the grid out again when it is resized.
void UiComponentsTest::layoutGridWrapsIntoRows()
{
    QWidget host;
    auto* grid = new LayoutGrid(&host);
    const QList<int> heights{30, 80, 50, 20};
    QList<QWidget*> cards;
    for (int height : heights) {
        auto* card = new QWidget;
        card->setFixedHeight(height);
        grid->addWidget(card);
        cards.append(card);
    }
    // Three columns: the row is as tall as its tallest card; each card keeps its own height.
    QCOMPARE(grid->heightForWidth(1000), 80 + 12 + 20);
    host.resize(1000, 400);
    host.show();
    // The second row starts below the tallest card of the first plus the gap: 80 + 12 = 92. Polled
    // because the layout may run only once events are processed; after it has settled, the other
    // cards can be compared directly.
    QTRY_COMPARE(cards[3]->geometry(), QRect(0, 92, 325, 20));
    QCOMPARE(cards[0]->geometry(), QRect(0, 0, 325, 30));
    QCOMPARE(cards[2]->geometry(), QRect(2 * 337, 0, 325, 50));
    // Narrower host: one column, the layout follows.
    host.resize(500, 400);
    // In one column the second card follows the first, which is 30 tall: 30 + 12 = 42.
    QTRY_COMPARE(cards[1]->geometry(), QRect(0, 42, 500, 80));
    // Four rows have three gaps: 180 + 36 = 216.
    QCOMPARE(grid->heightForWidth(500), 30 + 80 + 50 + 20 + 3 * 12);
}

// With no cards there must be no stray gap or margin either, so the height is exactly 0.
void UiComponentsTest::layoutGridEmptyTakesNoHeight()
{
    QWidget host;
    auto* grid = new LayoutGrid(&host);
    QCOMPARE(grid->heightForWidth(1000), 0);
    QCOMPARE(grid->sizeHint().height(), 0);
    QCOMPARE(grid->count(), 0);
}

void UiComponentsTest::layoutGridSkipsHiddenChildren()
{
    QWidget host;
    auto* grid = new LayoutGrid(&host);
    auto* hidden = new QWidget;
    hidden->setFixedHeight(100);
    auto* shown = new QWidget;
    shown->setFixedHeight(40);
    grid->addWidget(hidden);
    grid->addWidget(shown);
    // The host is never shown, so isVisible() is false for both cards. The explicit hide() is what
    // tells them apart, and the grid has to go by that.
    hidden->hide();
    QCOMPARE(grid->heightForWidth(1000), 40);
    grid->setGeometry(QRect(0, 0, 1000, 40));
    // The hidden card comes first in the layout, yet leaves no empty cell before the shown one.
    QCOMPARE(shown->geometry().topLeft(), QPoint(0, 0));
}

// Four cards that wrap into two lines above a list, in a window short of room: the row keeps both
// lines (the window's least height grows, the list gives way) rather than cutting the second off.
void UiComponentsTest::flowRowKeepsTheHeightOfItsLines()
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget(&window);
    auto* flow = new ui::FlowRow(12, holder);
    QList<QWidget*> cards;
    for (int i = 0; i < 4; ++i) {
        auto* card = new QWidget(holder);
        card->setFixedSize(200, 100);
        flow->addWidget(card);
        cards.append(card);
    }
    column->addWidget(holder);
    // The stretch of 1 gives spare height to the list, which can also shrink when the row needs
    // more.
    column->addWidget(new QListView(&window), 1);
    // At 430 wide two cards fit on a line (200 + 12 + 200 = 412) and a third does not. The two
    // lines need 100 + 12 + 100 = 212, more than the 160 asked for, so the window has to grow.
    window.resize(430, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(cards[2]->geometry(), QRect(0, 112, 200, 100));
    QTRY_VERIFY(holder->height() >= 212);
    for (const QWidget* card : std::as_const(cards))
        QVERIFY(holder->rect().contains(card->geometry()));
    // Wide enough for one line: it takes one line's height again.
    window.resize(900, 160);
    // One line of four needs 4 * 200 + 3 * 12 = 836, which fits in 900. The last card starts at 3
    // * 212 = 636.
    QTRY_COMPARE(cards[3]->geometry(), QRect(3 * 212, 0, 200, 100));
    // The minimum must fall back too; if it stayed at 212, the window could not be made low again
    // after having been narrow.
    QTRY_COMPARE(holder->minimumSizeHint().height(), 100);
}

void UiComponentsTest::simpleComponents()
{
    auto* child = new QLabel(QStringLiteral("x"));
    PagePad pad(child);
    QCOMPARE(pad.layout()->contentsMargins(), QMargins(18, 18, 18, 18));
    // PagePad takes the child as its own, so the label is deleted with `pad` and must not be freed
    // here.
    QCOMPARE(child->parentWidget(), &pad);

    SectionTitle title(QStringLiteral("<b>客户</b>"));
    // Qt polishes a widget when it is first shown, and these never are. Polishing by hand makes
    // fonts and colours set by the style readable.
    title.ensurePolished();
    QCOMPARE(title.font().pixelSize(), 18);
    QCOMPARE(title.font().weight(), QFont::ExtraBold);
    QCOMPARE(title.contentsMargins().bottom(), 14);
    QCOMPARE(title.textFormat(), Qt::PlainText);  // server text is never markup

    InfoRow row(QStringLiteral("电话"), QStringLiteral("138 0000"));
    row.ensurePolished();
    row.valueWidget()->ensurePolished();
    row.labelWidget()->ensurePolished();
    QCOMPARE(row.labelWidget()->width(), 90);
    QCOMPARE(row.labelWidget()->palette().color(QPalette::WindowText), QColor(0x64, 0x74, 0x8B));
    QCOMPARE(row.valueWidget()->font().weight(), QFont::Bold);
    QVERIFY(row.valueWidget()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(row.layout()->contentsMargins().bottom(), 10);
}

// ---- openExternalTarget
// --------------------------------------------------------------------------

void UiComponentsTest::openExternalTarget_data()
{
    // {dl} and {out} in the rows are placeholders that the test replaces with the real scratch
    // paths.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("opened");  // what the opener gets; empty: nothing
    // Kept apart from an empty `opened`, because a blank target opens nothing and yet is no error.
    QTest::addColumn<bool>("refused");

    QTest::newRow("https link") << "https://example.com/a?b=1"
                                << "https://example.com/a?b=1" << false;
    // The expected text keeps the upper-case scheme: the check ignores case, but the opener gets
    // the target as written, without the outer blanks.
    QTest::newRow("http link, upper-case scheme, trimmed") << "  HTTP://example.com/x  "
                                                           << "HTTP://example.com/x" << false;
    QTest::newRow("downloaded file") << "{dl}/报告.pdf"
                                     << "{dl}/报告.pdf" << false;
    // A file url reaches the opener as a plain local path, the same as in the row before.
    QTest::newRow("downloaded file as file url") << "file://{dl}/报告.pdf"
                                                 << "{dl}/报告.pdf" << false;
    QTest::newRow("blank") << "   "
                           << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "" << true;
    QTest::newRow("ftp") << "ftp://example.com/f"
                         << "" << true;
    QTest::newRow("link without host") << "https:///path"
                                       << "" << true;
    QTest::newRow("file outside the download folder") << "{out}/secret.txt"
                                                      << "" << true;
    QTest::newRow("file url outside") << "file://{out}/secret.txt"
                                      << "" << true;
    QTest::newRow("system file") << "/etc/passwd"
                                 << "" << true;
    // The text begins with the download folder, so a comparison of raw prefixes would accept it.
    // The path has to be resolved first.
    QTest::newRow("climbing out with ..") << "{dl}/../outside/secret.txt"
                                          << "" << true;
    QTest::newRow("symbolic link pointing out") << "{dl}/link.txt"
                                                << "" << true;
    QTest::newRow("executable in the download folder") << "{dl}/run.sh"
                                                       << "" << true;
    // Written without an execute bit, so it has to be refused for being a launcher and not for its
    // permissions.
    QTest::newRow("desktop launcher") << "{dl}/launcher.desktop"
                                      << "" << true;
    QTest::newRow("missing file") << "{dl}/missing.pdf"
                                  << "" << true;
    QTest::newRow("the folder itself") << "{dl}"
                                       << "" << true;
    QTest::newRow("a folder inside") << "{dl}/folder"
                                     << "" << true;
    // A file of this name exists in the download folder, but a relative path is not looked up
    // there.
    QTest::newRow("relative path") << "报告.pdf"
                                   << "" << true;
}

// Runs one row of the table. The placeholders are expanded in the target and in the expected text
// alike, so both name the same scratch files.
void UiComponentsTest::openExternalTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, opened);
    QFETCH(bool, refused);
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("{dl}"), m_downloads)
            .replace(QStringLiteral("{out}"), m_outside);
    };
    auto opener = std::make_shared<RecordingOpener>();

    bool threw = false;
    try {
        taliro::openExternalTarget(opener.get(), expand(target));
    } catch (const AppException& error) {
        threw = true;
        // A refusal must carry a message that can be shown. An exception of another type is not
        // caught here and fails the test.
        QVERIFY(!error.message().isEmpty());
    }
    QCOMPARE(threw, refused);
    // Comparing the whole list also proves that an accepted target is opened once, and that a
    // refused one never reaches the opener.
    QCOMPARE(opener->opened, opened.isEmpty() ? QStringList() : QStringList{expand(opened)});
}

void UiComponentsTest::openExternalTargetReportsAnOpenerFailure()
{
    auto opener = std::make_shared<RecordingOpener>();
    // The opener still records the target but reports that it could not open it.
    opener->answer = false;
    QVERIFY_THROWS_EXCEPTION(
        TextException,
        taliro::openExternalTarget(opener.get(), QStringLiteral("https://example.com")));
    // Without a handler nothing opens either.
    QVERIFY_THROWS_EXCEPTION(
        TextException, taliro::openExternalTarget(nullptr, QStringLiteral("https://example.com")));
    // The one entry comes from the first call, which got as far as the opener; the call with null
    // adds nothing.
    QCOMPARE(opener->opened.size(), 1);
}

void UiComponentsTest::desktopOpenerRefusesWhatOpenExternalTargetRefuses()
{
    // Called directly, the desktop opener applies the same rule (and starts nothing).
    DesktopExternalOpener opener;
    QVERIFY(!opener.open(QStringLiteral("javascript:alert(1)")));
    QVERIFY(!opener.open(m_outside + QStringLiteral("/secret.txt")));
    QVERIFY(!opener.open(QStringLiteral("   ")));
    // externalTargetUrl holds the rule itself: no value for a refused target, otherwise the url to
    // open.
    QVERIFY(!externalTargetUrl(QStringLiteral("data:text/html,<b>x</b>")));
    QCOMPARE(externalTargetUrl(m_downloads + QStringLiteral("/报告.pdf")),
             std::optional<QUrl>(QUrl::fromLocalFile(m_downloads + QStringLiteral("/报告.pdf"))));
}

// ---- attachment picker ------------------------------------------------------------------------

void UiComponentsTest::pickedAttachmentsFromPaths()
{
    const QString pdf = m_downloads + QStringLiteral("/报告.pdf");
    const QString upper = m_root.filePath(QStringLiteral("PHOTO.JPG"));
    // The size is unlike that of the other fixtures, so a wrong size in the result stands out.
    writeFile(upper, QByteArray(1234, 'x'));
    const QString exe = m_root.filePath(QStringLiteral("tool.exe"));
    writeFile(exe, "MZ");

    // Blank entries are dropped, the padded path is trimmed, and tool.exe goes because its
    // extension is not among the defaults. PHOTO.JPG stays although the list has lower-case `jpg`,
    // and it keeps its own spelling in name and path.
    const QList<PickedAttachment> all
        = taliro::pickedAttachmentsFromPaths({QStringLiteral("  ") + pdf + QStringLiteral(" "),
                                              QString(), QStringLiteral("   "), upper, exe},
                                             AttachmentPickOptions{});
    QCOMPARE(all,
             (QList<PickedAttachment>{{QStringLiteral("报告.pdf"), pdf, 4},
                                      {QStringLiteral("PHOTO.JPG"), upper, 1234}}));

    AttachmentPickOptions single;
    single.allowMultiple = false;
    // Both files are acceptable, so it is the single-file option that cuts the list to one.
    QCOMPARE(taliro::pickedAttachmentsFromPaths({pdf, upper}, single).size(), 1);

    AttachmentPickOptions imagesOnly;
    imagesOnly.allowedExtensions = {QStringLiteral("jpg")};
    QCOMPARE(taliro::pickedAttachmentsFromPaths({pdf, upper}, imagesOnly),
             (QList<PickedAttachment>{{QStringLiteral("PHOTO.JPG"), upper, 1234}}));
}

void UiComponentsTest::nameFilterFollowsTheExtensions()
{
    // The count and the full text below must change together with the default extensions. The
    // filter keeps their order.
    QCOMPARE(defaultAttachmentExtensions().size(), 23);
    QCOMPARE(
        attachmentNameFilter(defaultAttachmentExtensions()),
        QStringLiteral(
            "文件 (*.jpg *.jpeg *.png *.webp *.gif *.pdf *.doc *.docx *.ppt *.pptx *.xls *.xlsx "
            "*.csv *.txt *.zip *.mp3 *.wav *.m4a *.aac *.ogg *.webm *.mp4 *.mov)"));
    QCOMPARE(attachmentNameFilter({QStringLiteral("png")}), QStringLiteral("文件 (*.png)"));
}

void UiComponentsTest::nativePickerCancelGivesEmptyList()
{
    NativeAttachmentPicker picker;
    std::optional<QList<PickedAttachment>> result;
    AttachmentPickOptions options;
    options.allowMultiple = false;
    // Starts the task without waiting for it: waiting here would block, since the dialog is closed
    // further down in this same function.
    collect(picker.pickFiles(options), &result);
    QFileDialog* dialog = nullptr;
    // The assignment sits inside the macro so that the search is repeated on each poll until the
    // dialog appears.
    QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("选择文件"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
    QVERIFY(dialog->nameFilters().join(' ').contains(QStringLiteral("*.mov")));
    dialog->reject();
    // Closing the dialog lets the coroutine resume, which may take another turn of the event loop.
    // A value holding an empty list means cancelled; no value at all would mean the picker never
    // finished.
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->isEmpty());
}

void UiComponentsTest::nativePickerReturnsTheChosenFile()
{
    const QString file = m_root.filePath(QStringLiteral("notes.txt"));
    writeFile(file, "hello");
    NativeAttachmentPicker picker;
    std::optional<QList<PickedAttachment>> result;
    AttachmentPickOptions options;
    options.dialogTitle = QStringLiteral("选择图片");
    collect(picker.pickFiles(options), &result);
    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = openFileDialog()) != nullptr);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("选择图片"));
    // Several files may be chosen unless the options say otherwise; the cancel test covers the
    // single-file mode.
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(m_root.path());
    dialog->selectFile(file);
    // accept() is protected in QFileDialog, so it is called by name as a slot; being virtual, the
    // file dialog's own version runs.
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, (QList<PickedAttachment>{{QStringLiteral("notes.txt"), file, 5}}));
}

void UiComponentsTest::pickGoesThroughTheInstalledPicker()
{
    auto fake = std::make_shared<ScriptedPicker>();
    // The file need not exist: pick() passes on the installed picker's list unchanged and does not
    // check the disk.
    fake->answer = {{QStringLiteral("a.png"), QStringLiteral("/tmp/a.png"), 3}};
    NativeAttachmentPicker::install(fake);
    AttachmentPickOptions options;
    options.allowedExtensions = {QStringLiteral("png")};
    const QList<PickedAttachment> picked
        = taliro::testing::waitForTask(NativeAttachmentPicker::pick(options));
    QCOMPARE(picked, fake->answer);
    QVERIFY(fake->seen.has_value());
    QCOMPARE(fake->seen->allowedExtensions, QStringList{QStringLiteral("png")});
    // The title and the multiple choice were not set above, so these are the defaults of
    // AttachmentPickOptions arriving untouched.
    QCOMPARE(fake->seen->dialogTitle, QStringLiteral("选择文件"));
    QVERIFY(fake->seen->allowMultiple);
}

// ---- toast ------------------------------------------------------------------------------------

void UiComponentsTest::toastShowsForItsDurationThenHides()
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    Toast toast(&host);
    QCOMPARE(toast.duration(), 4000);
    toast.showToast(QStringLiteral("第一条"));
    QVERIFY(toast.isVisible());
    QCOMPARE(toast.text(), QStringLiteral("第一条"));
    QVERIFY(host.rect().contains(toast.geometry()));

    // Applies to the next showToast. The second message comes while the first is still up,
    // replaces its text and must hide after 30 ms, not after the first one's 4000.
    toast.setDuration(30);
    toast.showToast(QStringLiteral("<b>第二条</b>"));
    QCOMPARE(toast.text(), QStringLiteral("<b>第二条</b>"));
    // With plain text the tags in the message are shown as characters and not read as markup.
    QCOMPARE(toast.textFormat(), Qt::PlainText);
    QTRY_VERIFY(!toast.isVisible());
}

// ---- icons ------------------------------------------------------------------------------------

void UiComponentsTest::glyphsAreDistinctAndFollowTheirState()
{
    QList<QImage> seen;
    // Walks the enum by number, which relies on `chat` being first, `cloudOff` last and no gaps
    // between. A glyph added after `cloudOff` is not covered until this bound is moved.
    for (int g = int(Glyph::chat); g <= int(Glyph::cloudOff); ++g) {
        const QIcon icon = glyphIcon(Glyph(g), Qt::black, Qt::blue);
        const QImage off = icon.pixmap(QSize(48, 48), QIcon::Normal, QIcon::Off).toImage();
        const QImage on = icon.pixmap(QSize(48, 48), QIcon::Normal, QIcon::On).toImage();
        QVERIFY2(off != QImage(off.size(), off.format()),
                 qPrintable(QString::number(g)));  // something is drawn
        QVERIFY(on != off);  // the checked state has its own colour
        for (const QImage& other : std::as_const(seen))
            QVERIFY2(other != off, qPrintable(QStringLiteral("glyph %1 repeats another").arg(g)));
        // Each glyph is compared with those before it, so every pair is checked once. The
        // unchecked image is enough, as the two states differ in colour.
        seen.append(off);
    }
}

void UiComponentsTest::moduleIconNamesMapToTheirGlyphs()
{
    QCOMPARE(glyphForIconName(QStringLiteral("chat_bubble_outline")), Glyph::chat);
    QCOMPARE(glyphForIconName(QStringLiteral("contacts_outlined")), Glyph::contacts);
    QCOMPARE(glyphForIconName(QStringLiteral("task_alt_outlined")), Glyph::task);
    QCOMPARE(glyphForIconName(QStringLiteral("notifications_none")), Glyph::bell);
    QCOMPARE(glyphForIconName(QStringLiteral("grid_view_outlined")), Glyph::grid);
    QCOMPARE(glyphForIconName(QStringLiteral("auto_awesome_outlined")), Glyph::sparkle);
    QCOMPARE(glyphForIconName(QStringLiteral("person_outline")), Glyph::person);
    QCOMPARE(glyphForIconName(QStringLiteral("people_alt_outlined")), Glyph::people);
    // An unknown name falls back to the `apps` glyph, so a module with an unfamiliar icon name
    // still gets an icon.
    QCOMPARE(glyphForIconName(QStringLiteral("no_such_icon")), Glyph::apps);
}

void UiComponentsTest::shapedLineDrawsWhereDrawTextDoes()
{
    // Mixes Chinese, a middle dot and digits, so the line is likely to need more than one font and
    // its width is not trivial.
    const QString value = QStringLiteral("李老师 · 压轴题 12:30");
    const QRectF box(10, 8, 220, 40);
    // Left alignment checks the starting point; right alignment also depends on the measured width
    // of the line.
    for (const Qt::Alignment horizontal :
         {Qt::Alignment(Qt::AlignLeft), Qt::Alignment(Qt::AlignRight)}) {
        const QRect expected
            = inkOf([&](QPainter& p) { p.drawText(box, horizontal | Qt::AlignVCenter, value); });
        // If the font drew nothing, two empty rectangles would match and the comparison below
        // would pass without testing anything.
        QVERIFY(!expected.isEmpty());
        const ShapedLine line(value);
        QVERIFY(!line.isNull());
        const QRect first = inkOf([&](QPainter& p) { line.draw(p, box, horizontal); });
        // Within a pixel of drawText (glyph positions may round differently), and the same again
        // when the once-shaped line is drawn a second time.
        QVERIFY2(std::abs(first.left() - expected.left()) <= 1
                     && std::abs(first.right() - expected.right()) <= 1
                     && std::abs(first.top() - expected.top()) <= 1
                     && std::abs(first.bottom() - expected.bottom()) <= 1,
                 qPrintable(QStringLiteral("%1,%2 %3x%4 vs %5,%6 %7x%8")
                                .arg(first.x())
                                .arg(first.y())
                                .arg(first.width())
                                .arg(first.height())
                                .arg(expected.x())
                                .arg(expected.y())
                                .arg(expected.width())
                                .arg(expected.height())));
        // No tolerance here: the same shaped line in the same box must give the same pixels'
        // bounds, so drawing must not alter the line.
        QCOMPARE(inkOf([&](QPainter& p) { line.draw(p, box, horizontal); }), first);
    }
    QVERIFY(ShapedLine().isNull());
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(UiComponentsTest)
#include "ui_components_test.moc"
