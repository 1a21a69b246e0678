// The interface in Chinese on a machine whose locale is C/POSIX (CTest runs this with LANG=C):
// - Qt's own texts as the user meets them: the attachment picker (Qt's file dialog), the date
//   picker's calendar, the context menus of text fields, standard dialog buttons (a table of
//   widget -> expected text);
// - what a failed sign-in shows for a refused connection and an untrusted certificate, with and
//   without Qt's translations, and the client's words for each kind of transport failure;
// - a machine without the translations: the client starts, and says so in one log line.
// Screenshots of the file dialog, the calendar and a text field's context menu land in
// TALIRO_SCREENSHOT_DIR (else the test's scratch folder).

#include "app/app_root.h"
#include "app/taliro_native_app.h"
#include "core/net/transport_error_text.h"
#include "fake_platform_server.h"
#include "no_sessions.h"
#include "platform/gui/native_attachment_picker.h"
#include "screenshot_harness.h"
#include "ui/date_time_picker.h"
#include "ui/interface_locale.h"
#include "support/client_application.h"
#include "ui/theme/theme.h"
#include "wait_for.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSslKey>
#include <QSslServer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <memory>
#include <utility>

using namespace taliro;
using namespace taliro::testing;

namespace {

// The sign-in screen of a client started against `serverUrl`.
std::unique_ptr<TaliroNativeApp> startClient(const QString& serverUrl)
{
    // Everything but the address stays at the brand's defaults. The window is returned while it
    // may still be restoring a session, so callers wait for root()->restoring() to turn false
    // before they touch the sign-in fields. The caller owns the window, and dropping the pointer
    // closes the client.
    AppBrand brand = AppBrand::defaults();
    brand.serverUrl = serverUrl;
    auto client = std::make_unique<TaliroNativeApp>(brand, std::make_shared<NoSessions>());
    client->show();
    return client;
}

// A TLS server on 127.0.0.1 whose certificate nobody trusts (made for this run by openssl).
class UntrustedTlsServer
{
public:
    // Makes a key and a self-signed certificate, loads both and listens. On failure it returns
    // false with the reason in `why`, which signInFailure turns into a skipped row.
    bool start(QString* why)
    {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // -nodes leaves the key unencrypted, so it can be read back without a passphrase. The
        // subjectAltName matches the address in baseUrl(), which leaves the missing trust as the
        // certificate's only problem, the one the expected text names.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                       key, QStringLiteral("-out"), cert});
        // waitForFinished also returns false when the program could not be started, so a machine
        // without openssl ends here too.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            *why = QStringLiteral("openssl could not make a certificate: ") + openssl.errorString();
            return false;
        }
        QFile keyFile(key);
        QFile certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
            *why = QStringLiteral("the certificate files cannot be read");
            return false;
        }
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certFile.readAll()));
        // Both files are PEM, the default encoding of these two constructors. The key's algorithm
        // has to be named and must agree with the rsa:2048 asked of openssl.
        configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        // Set before listening, so that the very first connection is already offered this
        // certificate.
        m_server.setSslConfiguration(configuration);
        // No port is given, so the system picks a free one and parallel runs do not collide;
        // baseUrl() reads it back.
        if (!m_server.listen(QHostAddress::LocalHost)) {
            *why = m_server.errorString();
            return false;
        }
        return true;
    }
    QString baseUrl() const
    {
        // Meaningful only after start() returned true: until the server listens its port is 0.
        return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
    }

private:
    QTemporaryDir m_dir;
    QSslServer m_server;
};

// A reply that ended with a given error, for the wording table.
class FailedReply final : public QNetworkReply
{
public:
    // A subclass is needed because the setters for the error, the attributes and the finished
    // state are protected in QNetworkReply.
    FailedReply(const QUrl& url, NetworkError code, const QString& qtText, int status)
    {
        open(QIODevice::ReadOnly);  // before the error: opening clears it
        setUrl(url);
        setError(code, qtText);
        // A status of 0 stands for a failure before any HTTP answer: the attribute then stays
        // unset instead of holding 0.
        if (status)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        setFinished(true);
    }
    // Pure virtual in QNetworkReply, so it must exist; there is no transfer to stop.
    void abort() override { }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

// What the table reads from a widget.
using Reader = std::function<QString(QWidget*)>;

// Searches all descendants, not just direct children, and gives null when no widget has both this
// object name and type T. The readers below turn that null into a text.
template<typename T = QWidget>
T* child(QWidget* root, const char* name)
{
    return root->findChild<T*>(QLatin1String(name));
}

// Labels are tried before buttons. A missing widget gives "(no NAME)", so the row fails with a
// readable difference instead of a crash. The reader keeps only the pointer, so `name` must be a
// string literal or otherwise outlive it.
Reader textOf(const char* name)
{
    return [name](QWidget* root) -> QString {
        if (auto* label = child<QLabel>(root, name))
            return label->text();
        if (auto* button = child<QAbstractButton>(root, name))
            return button->text();
        return QStringLiteral("(no %1)").arg(QLatin1String(name));
    };
}

Reader toolTipOf(const char* name)
{
    return [name](QWidget* root) {
        QWidget* widget = child(root, name);
        return widget ? widget->toolTip() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    };
}

// Takes the first button with the role, so it suits boxes with one button per role. Going by role
// lets the same reader find the file dialog's open button and a plain OK button.
Reader buttonOfRole(QDialogButtonBox::ButtonRole role)
{
    return [role](QWidget* root) {
        auto* box = root->findChild<QDialogButtonBox*>();
        if (!box)
            return QStringLiteral("(no button box)");
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == role)
                return button->text();
        }
        return QStringLiteral("(no button of that role)");
    };
}

// What the file dialog's list shows in `column` (1 size, 2 type, 3 date modified) for the entry
// called `entry`.
Reader fileColumn(const QString& entry, int column)
{
    return [entry, column](QWidget* root) {
        auto* files = child<QTreeView>(root, "treeView");
        if (!files)
            return QStringLiteral("(no file list)");
        // The view's root index is the folder on display; its entries are the children of that
        // index, not top-level rows of the model.
        const QModelIndex folder = files->rootIndex();
        for (int row = 0; row < files->model()->rowCount(folder); ++row) {
            const QModelIndex name = files->model()->index(row, 0, folder);
            // Column 0 holds the name and must match exactly, extension included; the wanted
            // column is then read from the same row.
            if (name.data().toString() == entry)
                return files->model()->index(row, column, folder).data().toString();
        }
        return QStringLiteral("(no %1)").arg(entry);
    };
}

// Reads what Qt's accessibility layer reports for the widget, which is a separate text from the
// tooltip and can be left untranslated on its own.
Reader accessibleNameOf(const char* name)
{
    return [name](QWidget* root) {
        QWidget* widget = child(root, name);
        QAccessibleInterface* node
            = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return node ? node->text(QAccessible::Name)
                    : QStringLiteral("(no %1)").arg(QLatin1String(name));
    };
}

// The calendar's weekday header, column `column` from the left.
Reader weekdayHeader(int column)
{
    // The weekday names are row 0 of the calendar view's own model. The seven days start at column
    // 1: the table reads Monday from 1 and Sunday from 7.
    return [column](QWidget* root) {
        auto* view = child<QTableView>(root, "qt_calendar_calendarview");
        return view ? view->model()->index(0, column).data().toString()
                    : QStringLiteral("(no calendar view)");
    };
}

// The menu's entry `index` (separators skipped), without its shortcut.
Reader menuEntry(int index)
{
    // The cast is unchecked, so this reader belongs only in rows that show LineEditMenu or
    // TextEditMenu, where withShown hands over a QMenu.
    return [index](QWidget* root) {
        QStringList entries;
        for (QAction* action : static_cast<QMenu*>(root)->actions()) {
            // Qt puts the shortcut after a tab in the same text: "复制(&C)", a tab and "Ctrl+C" is
            // cut down to "复制(&C)". The mnemonic mark stays.
            if (!action->isSeparator())
                entries.append(action->text().section(QLatin1Char('\t'), 0, 0));
        }
        return index < entries.size() ? entries.at(index)
                                      : QStringLiteral("(no entry %1)").arg(index);
    };
}

// Each value has its own case in withShown, which knows how to open it, wait for it and close it.
// A new value needs a case there.
enum class Shown { AttachmentPicker, DatePicker, LineEditMenu, TextEditMenu, StandardButtons };

}  // namespace

// QTest::addColumn and QFETCH carry values by their metatype, so both types are declared to Qt.
// The macro specialises a Qt template and has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Reader)
Q_DECLARE_METATYPE(Shown)

class InterfaceLocaleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs initTestCase first and then the tests in this order, calling each _data slot
    // before its namesake. Installed translations last beyond one test, so qtTexts, signInFailure
    // and screenshots each begin by installing the state they need.
    void initTestCase();
    void missingTranslationsLogOnceAndTheClientStarts();
    void qtTexts_data();
    void qtTexts();
    void signInFailure_data();
    void signInFailure();
    void transportWording_data();
    void transportWording();
    void screenshots();

private:
    // Installs Qt's translations, or a folder without any, as the row needs.
    void useTranslations(bool installed);
    // Shows `what` the way a user meets it and hands it to `look`; closes it afterwards.
    void withShown(Shown what, const std::function<void(QWidget*)>& look);

    // Must stay empty: it is handed over as the translations folder to play a machine that has
    // none.
    QTemporaryDir m_emptyFolder;
    QTemporaryDir m_home;
    QTemporaryDir m_pickFolder;  // what the file dialog shows: a folder, a PDF and a text file
};

void InterfaceLocaleTest::initTestCase()
{
    QVERIFY2(QLocale::system().language() != QLocale::Chinese,
             "run with LANG=C: the point is a non-Chinese system");
    // Set before any client is started, so that settings kept under these folders land in the
    // scratch home and not in the profile of whoever runs the test.
    qputenv("APPDATA", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
    taliro::testing::setUpAsTheClient(*qApp);
    // With the two files below this makes three entries, the count withShown waits for. Adding an
    // entry means changing that count.
    QVERIFY(QDir(m_pickFolder.path()).mkdir(QStringLiteral("课件")));
    for (const auto& [name, bytes] :
         {std::pair{"作业.pdf", "%PDF-1.4\n"}, std::pair{"笔记.txt", "第一课\n"}}) {
        QFile file(m_pickFolder.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes up to the terminating null: "%PDF-1.4\n" is 9 bytes, which is the "9 字节" the size
        // row expects. The file is closed, and so flushed, at the end of each round.
        file.write(bytes);
    }
}

void InterfaceLocaleTest::useTranslations(bool installed)
{
    // Acts on the whole application, so it has to run before the widgets under test are built.
    const ui::InterfaceLocale locale
        = ui::installInterfaceLocale(installed ? ui::qtTranslationsFolder() : m_emptyFolder.path());
    // Checks both directions: with the real folder nothing may be missing, and with the empty one
    // something must be. A failure here returns only from this helper; the calling test runs on
    // but is already marked as failed.
    QVERIFY2(locale.missing.isEmpty() == installed,
             qPrintable(QStringLiteral("missing: ") + locale.missing.join(QStringLiteral(", "))
                        + QStringLiteral(" (install qt6-translations-l10n)")));
}

namespace {

// A Qt message handler is a plain function without user data, so the list it fills is reached
// through a global. Null means that nothing is being recorded.
QStringList* localeLog = nullptr;
QtMessageHandler previousHandler = nullptr;

// Keeps messages of the category "taliro.locale" while a list is set and passes everything else to
// the handler that was there before, so Qt Test still sees its other messages.
void recordLocaleMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The category can be null, so it is checked before it is compared.
    if (localeLog && context.category
        && QLatin1String(context.category) == QLatin1String("taliro.locale"))
        localeLog->append(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

}  // namespace

void InterfaceLocaleTest::missingTranslationsLogOnceAndTheClientStarts()
{
    QStringList log;
    localeLog = &log;
    previousHandler = qInstallMessageHandler(recordLocaleMessages);
    const ui::InterfaceLocale locale = ui::installInterfaceLocale(m_emptyFolder.path());
    // The old handler goes back before `log` is read, and the pointer is cleared so that it cannot
    // outlive the local list.
    qInstallMessageHandler(previousHandler);
    localeLog = nullptr;

    QCOMPARE(locale.missing, ui::kQtCatalogues);
    QVERIFY(locale.loaded.isEmpty());
    // One line in total, however many catalogues are missing.
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.front().contains(QStringLiteral("Qt's own texts stay English")),
             qPrintable(log.front()));
    // Dates and numbers are Chinese all the same.
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().standaloneMonthName(12), QStringLiteral("十二月"));

    // No server is started for this address, as only the sign-in screen is looked at.
    const auto client = startClient(QStringLiteral("http://127.0.0.1:9"));
    // Restoring ends through the event loop, which QTRY_VERIFY keeps running while it polls; a
    // plain check right after startClient could come too early.
    QTRY_VERIFY(!client->root()->restoring());
    auto* submit = client->findChild<QPushButton*>(QStringLiteral("login-submit-button"));
    QVERIFY(submit && submit->isVisible());
    // The client's own words do not depend on Qt's catalogues, so this is Chinese while the OK
    // button below is English.
    QCOMPARE(submit->text(), QStringLiteral("登录"));
    // A Qt text stays English: the standard buttons.
    QDialogButtonBox box(QDialogButtonBox::Ok);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
}

// Each row names what to show, how to read one text from it and the text expected. Every row opens
// its widget afresh, so rows do not affect one another.
void InterfaceLocaleTest::qtTexts_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<Reader>("read");
    QTest::addColumn<QString>("expected");

    const auto picker = Shown::AttachmentPicker;
    QTest::newRow("attachment picker: look in")
        << picker << textOf("lookInLabel") << QStringLiteral("查找范围：");
    // The readers return the raw text, so the mnemonic "&N" is part of what is compared.
    QTest::newRow("attachment picker: file name")
        << picker << textOf("fileNameLabel") << QStringLiteral("文件名称(&N)：");
    QTest::newRow("attachment picker: files of type")
        << picker << textOf("fileTypeLabel") << QStringLiteral("文件类型：");
    QTest::newRow("attachment picker: open")
        << picker << buttonOfRole(QDialogButtonBox::AcceptRole) << QStringLiteral("打开(&O)");
    QTest::newRow("attachment picker: cancel")
        << picker << buttonOfRole(QDialogButtonBox::RejectRole) << QStringLiteral("取消");
    const QString pdf = QStringLiteral("作业.pdf");
    QTest::newRow("attachment picker: a folder's type")
        << picker << fileColumn(QStringLiteral("课件"), 2) << QStringLiteral("文件夹");
    QTest::newRow("attachment picker: a PDF's type")
        << picker << fileColumn(pdf, 2) << QStringLiteral("PDF 文档");
    QTest::newRow("attachment picker: a file's size")
        << picker << fileColumn(pdf, 1) << QStringLiteral("9 字节");
    // Taken from the file itself, since initTestCase writes it anew in each run. Month and day
    // have no leading zero but hours and minutes do, as in 2026/12/1 09:05.
    QTest::newRow("attachment picker: a file's date")
        << picker << fileColumn(pdf, 3)
        << QFileInfo(m_pickFolder.filePath(pdf))
               .lastModified()
               .toString(QStringLiteral("yyyy/M/d HH:mm"));
    QTest::newRow("attachment picker: back")
        << picker << toolTipOf("backButton") << QStringLiteral("后退");
    QTest::newRow("attachment picker: new folder")
        << picker << toolTipOf("newFolderButton") << QStringLiteral("新建文件夹");

    const auto calendar = Shown::DatePicker;
    // December because withShown opens the picker on 1 December 2026; changing that date changes
    // this row.
    QTest::newRow("date picker: month")
        << calendar << textOf("qt_calendar_monthbutton") << QStringLiteral("十二月");
    QTest::newRow("date picker: week starts on Monday")
        << calendar << weekdayHeader(1) << QStringLiteral("周一");
    QTest::newRow("date picker: week ends on Sunday")
        << calendar << weekdayHeader(7) << QStringLiteral("周日");
    QTest::newRow("date picker: previous month")
        << calendar << toolTipOf("qt_calendar_prevmonth") << QStringLiteral("上个月");
    QTest::newRow("date picker: previous month's name")
        << calendar << accessibleNameOf("qt_calendar_prevmonth") << QStringLiteral("上个月");
    QTest::newRow("date picker: next month")
        << calendar << toolTipOf("qt_calendar_nextmonth") << QStringLiteral("下个月");

    const auto lineMenu = Shown::LineEditMenu;
    // With separators skipped, Qt's menu counts undo 0, redo 1, cut 2, copy 3, paste 4, delete 5
    // and select all 6.
    QTest::newRow("account field menu: undo")
        << lineMenu << menuEntry(0) << QStringLiteral("撤消(&U)");
    QTest::newRow("account field menu: copy")
        << lineMenu << menuEntry(3) << QStringLiteral("复制(&C)");
    QTest::newRow("account field menu: paste")
        << lineMenu << menuEntry(4) << QStringLiteral("粘贴(&P)");
    QTest::newRow("account field menu: select all")
        << lineMenu << menuEntry(6) << QStringLiteral("全选");
    QTest::newRow("text area menu: select all")
        << Shown::TextEditMenu << menuEntry(6) << QStringLiteral("全选");

    QTest::newRow("standard button: OK")
        << Shown::StandardButtons << buttonOfRole(QDialogButtonBox::AcceptRole)
        << QStringLiteral("确定");
    QTest::newRow("standard button: cancel")
        << Shown::StandardButtons << buttonOfRole(QDialogButtonBox::RejectRole)
        << QStringLiteral("取消");
}

void InterfaceLocaleTest::qtTexts()
{
    QFETCH(Shown, shown);
    QFETCH(Reader, read);
    QFETCH(QString, expected);
    // Comes before withShown because the widgets pick up their texts when they are built.
    useTranslations(true);
    QString text;
    // The text is copied out inside the callback, since the widget is closed by the time withShown
    // returns. If withShown gives up early, `text` stays empty and the comparison fails as well.
    withShown(shown, [&](QWidget* widget) { text = read(widget); });
    QCOMPARE(text, expected);
}

// Calls `look` synchronously while the widget exists, so the pointer must not be kept afterwards.
// A failed check in here returns from this function only, without calling `look`, and the caller
// carries on.
void InterfaceLocaleTest::withShown(Shown what, const std::function<void(QWidget*)>& look)
{
    switch (what) {
    case Shown::AttachmentPicker: {
        NativeAttachmentPicker picker;
        // The task is held while the dialog is open and awaited after the dialog is rejected.
        QCoro::Task<QList<PickedAttachment>> picking = picker.pickFiles({});
        // The dialog has no parent (a closing window must not take it along): a window of its own.
        const auto openDialog = []() -> QFileDialog* {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(top);
                if (dialog && dialog->isVisible()
                    && dialog->objectName() == u"nativeAttachmentPicker")
                    return dialog;
            }
            return nullptr;
        };
        QTRY_VERIFY(openDialog());
        QFileDialog* dialog = openDialog();
        // The file model fills in the background after the folder changes. Without the wait for
        // three rows below, `look` could read a list that is still empty or half loaded.
        dialog->setDirectory(m_pickFolder.path());
        auto* files = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(files);
        QTRY_COMPARE(files->model()->rowCount(files->rootIndex()), 3);
        look(dialog);
        dialog->reject();
        // A rejected dialog must yield no files. Waiting also lets the pick finish before `picker`
        // goes out of scope.
        QVERIFY(waitForTask(std::move(picking)).isEmpty());
        return;
    }
    case Shown::DatePicker: {
        QWidget parent;
        ui::DateTimePickOptions options;
        // The calendar opens on December 2026, the month the table expects. The range reaches back
        // one day into November and two years ahead, so there are dates to go to on both sides.
        options.firstDate = QDate(2026, 11, 30);
        options.initialDate = QDate(2026, 12, 1);
        options.lastDate = QDate(2028, 12, 1);
        options.timeStepOpensAt = QTime(9, 0);
        // pick() returns with the dialog still open, which is why it can be looked up straight
        // afterwards. The dialog is found below `parent`, not in the temporary picker, and the
        // result is ignored because the dialog is only rejected.
        ui::DialogDateTimePicker().pick(&parent, options, [](std::optional<QDateTime>) {});
        auto* dialog = parent.findChild<QDialog*>(QStringLiteral("date-picker"));
        QVERIFY(dialog);
        look(dialog);
        dialog->reject();
        return;
    }
    case Shown::LineEditMenu:
    case Shown::TextEditMenu: {
        // A right click on the sign-in screen's account field, or on a text area.
        std::unique_ptr<TaliroNativeApp> client;
        // Both owners are declared outside the branches, so whichever one holds `field` lives
        // until the menu has been read and closed.
        std::unique_ptr<QPlainTextEdit> area;
        QWidget* field = nullptr;
        if (what == Shown::LineEditMenu) {
            client = startClient(QStringLiteral("http://127.0.0.1:9"));
            QTRY_VERIFY(!client->root()->restoring());
            field = client->findChild<QLineEdit*>(QStringLiteral("login-account-field"));
        } else {
            area = std::make_unique<QPlainTextEdit>(QStringLiteral("课后反馈"));
            area->show();
            // A text area is a scroll area: mouse events reach its viewport, so the click is sent
            // there and not to the outer widget.
            field = area->viewport();
        }
        QVERIFY(field && field->isVisible());
        const QPoint at = field->rect().center();
        // The event needs the point twice, in the field's own coordinates and in those of the
        // screen, where the menu is placed.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
        QApplication::sendEvent(field, &click);
        // The type is checked while polling, which is what allows the static_cast on the next
        // line.
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
        look(menu);
        menu->close();
        return;
    }
    case Shown::StandardButtons: {
        QDialog dialog;
        // The dialog owns the box and deletes it. Nothing is shown here, as the buttons have their
        // texts from construction.
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        look(&dialog);
        return;
    }
    }
}

// Covers the four combinations of translations and TLS. With Qt's translations its own Chinese
// message reaches the user; without them the client's wording takes the place of the English one.
void InterfaceLocaleTest::signInFailure_data()
{
    QTest::addColumn<bool>("translations");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused, Qt's translation") << true << false << QStringLiteral("连接被拒绝");
    QTest::newRow("refused, no translations")
        << false << false << QStringLiteral("服务器拒绝了连接");
    QTest::newRow("untrusted certificate, Qt's translation")
        << true << true << QStringLiteral("SSL 握手失败: 证书是自签名的，不受信任");
    QTest::newRow("untrusted certificate, no translations")
        << false << true << QStringLiteral("无法与服务器建立安全连接（SSL 握手失败）");
}

void InterfaceLocaleTest::signInFailure()
{
    QFETCH(bool, translations);
    QFETCH(bool, tls);
    QFETCH(QString, expected);
    useTranslations(translations);

    QString serverUrl;
    // Declared outside the branch so that it keeps listening until the test ends; inside it, the
    // server would be gone before the sign-in and the row would see a refused connection.
    UntrustedTlsServer tlsServer;
    if (tls) {
        QString why;
        // Without a certificate the row cannot be tried at all, so it is skipped with the reason
        // and not failed.
        if (!tlsServer.start(&why))
            QSKIP(qPrintable(why));
        serverUrl = tlsServer.baseUrl();
    } else {
        // The server lasts only to the end of this block while its address is kept, so the sign-in
        // later finds nobody listening there.
        FakePlatformServer gone;
        serverUrl = gone.baseUrl();
    }
    const auto client = startClient(serverUrl);
    QTRY_VERIFY(!client->root()->restoring());
    auto* password = client->findChild<QLineEdit*>(QStringLiteral("login-password-field"));
    auto* error = client->findChild<QLabel*>(QStringLiteral("login-error-text"));
    QVERIFY(password && error);
    QTest::keyClicks(password, QStringLiteral("secret"));
    QTest::keyClick(password, Qt::Key_Return);
    // The answer arrives through the event loop. The limit is 20 seconds instead of the default 5,
    // to leave room for a slow connection or handshake.
    QTRY_VERIFY_WITH_TIMEOUT(!error->text().isEmpty(), 20000);
    QCOMPARE(error->text(), expected);
}

void InterfaceLocaleTest::transportWording_data()
{
    // The error code travels as an int and is turned back into a NetworkError in transportWording.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("qtText");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    using R = QNetworkReply;
    // A text from Qt that is already Chinese is passed on word for word. The rows below have
    // English texts, which are replaced by wording chosen for the kind of failure.
    QTest::newRow("Qt's Chinese stays")
        << int(R::HostNotFoundError) << QStringLiteral("主机 nowhere.invalid 没有找到") << 0
        << QStringLiteral("主机 nowhere.invalid 没有找到");
    QTest::newRow("host not found")
        << int(R::HostNotFoundError) << QStringLiteral("Host nowhere.invalid not found") << 0
        << QStringLiteral("找不到服务器 nowhere.invalid");
    QTest::newRow("refused") << int(R::ConnectionRefusedError)
                             << QStringLiteral("Connection refused") << 0
                             << QStringLiteral("服务器拒绝了连接");
    QTest::newRow("closed early") << int(R::RemoteHostClosedError)
                                  << QStringLiteral("Connection closed") << 0
                                  << QStringLiteral("服务器关闭了连接");
    QTest::newRow("timed out") << int(R::TimeoutError)
                               << QStringLiteral("Socket operation timed out") << 0
                               << QStringLiteral("连接服务器超时");
    QTest::newRow("cancelled") << int(R::OperationCanceledError)
                               << QStringLiteral("Operation canceled") << 0
                               << QStringLiteral("请求已取消");
    QTest::newRow("TLS")
        << int(R::SslHandshakeFailedError)
        << QStringLiteral("SSL handshake failed: The certificate is self-signed, and untrusted")
        << 0 << QStringLiteral("无法与服务器建立安全连接（SSL 握手失败）");
    QTest::newRow("proxy") << int(R::ProxyNotFoundError) << QStringLiteral("Proxy not found") << 0
                           << QStringLiteral("无法通过代理服务器连接");
    // No particular cause is known for this code, so the general wording is expected.
    QTest::newRow("Qt left it untranslated")
        << int(R::UnknownNetworkError) << QStringLiteral("HTTP request failed") << 0
        << QStringLiteral("网络请求失败");
    // The only row with a status. The number is what the user sees, and neither Qt's English
    // sentence nor the address in it shows through.
    QTest::newRow("an HTTP status")
        << int(R::ContentNotFoundError)
        << QStringLiteral(
               "Error transferring https://nowhere.invalid/x - server replied: Not Found")
        << 404 << QStringLiteral("请求失败：HTTP 404");
}

void InterfaceLocaleTest::transportWording()
{
    QFETCH(int, code);
    QFETCH(QString, qtText);
    QFETCH(int, status);
    QFETCH(QString, expected);
    // Built already finished, so the wording is checked without any network traffic. All rows
    // share this address, whose host is also the one named in the host-not-found texts.
    FailedReply reply(QUrl(QStringLiteral("https://nowhere.invalid/api/login")),
                      QNetworkReply::NetworkError(code), qtText, status);
    QCOMPARE(net::transportErrorText(reply), expected);
}

void InterfaceLocaleTest::screenshots()
{
    useTranslations(true);
    const ScreenshotHarness shots = ScreenshotHarness::forTest();
    withShown(Shown::AttachmentPicker, [&](QWidget* dialog) {
        dialog->resize(900, 480);
        // QVERIFY returns from the lambda only, so withShown still closes the dialog after a
        // failed save.
        QVERIFY(shots.save(dialog, QStringLiteral("attachment_picker")));
    });
    withShown(Shown::DatePicker,
              [&](QWidget* dialog) { QVERIFY(shots.save(dialog, QStringLiteral("date_picker"))); });
    // The menu is a window of its own: drawn over the sign-in screen where it opened.
    withShown(Shown::LineEditMenu, [&](QWidget* menu) {
        // The callback receives just the menu, so the client window is looked up among the
        // top-level widgets. withShown still owns it at this point.
        QWidget* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<TaliroNativeApp*>(top))
                window = top;
        }
        QVERIFY(window);
        // At the click (the offscreen screen is smaller than the window, so Qt moved the menu).
        auto* field = window->findChild<QLineEdit*>(QStringLiteral("login-account-field"));
        QVERIFY(field);
        // The field's centre in window coordinates is the same point withShown clicked, so the
        // menu is drawn where a user would see it open.
        QVERIFY(shots.saveWith(window, menu, QStringLiteral("account_field_menu"),
                               field->mapTo(window, field->rect().center())));
    });
}

// Creates the QApplication that the widgets need and runs the slots. The include after it brings
// in the moc output, required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(InterfaceLocaleTest)
#include "interface_locale_test.moc"
