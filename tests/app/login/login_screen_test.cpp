// The sign-in screen offscreen: its texts, the fields it hands on, Enter, busy and errors; and
// the client's window around it, which restores the stored session after its first paint.

#include "app/app_root.h"
#include "app/app_root_view.h"
#include "app/login_screen.h"
#include "app/taliro_native_app.h"
#include "core/storage/secure_session_store.h"

#include "find_child.h"

#include <QCheckBox>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QLayout>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>

using namespace taliro;
using taliro::testing::child;

namespace {

// findChildren searches the whole tree below the screen, hidden labels included, so a text counts
// as present even while it is not visible. text() gives the source string, tags and all, which is
// why the tests compare with "Powered by <b>Taliro</b>" and not with what is drawn.
QStringList labelTexts(QWidget& screen)
{
    QStringList texts;
    for (QLabel* label : screen.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Paint events the watched widget has had.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    // Returning false lets the event travel on, so the window still paints and a restore that
    // waits for a paint can start. The filter sits on the window alone; paints of its child
    // widgets are not counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A stored session that cannot be restored (nothing listens at its address), noting how often it
// was read and how many paints the window had had by then.
class NotedSessions final : public SessionPersistence
{
public:
    // Holds a reference, so the counter must outlive this object: the test declares the counter
    // first, and locals are destroyed in reverse order.
    explicit NotedSessions(const PaintCounter& counter) : m_counter(counter) { }
    int loads = 0;
    // Stays -1 until the first load, so a test of "> 0" is false both for no load at all and for a
    // load before any paint.
    int paintsAtFirstLoad = -1;
    int clears = 0;

    QCoro::Task<std::optional<StoredSession>> load() override
    {
        // The post-increment makes the comparison true for the first call alone (0 before, 1
        // after); later calls raise the count and leave the noted paints as they were.
        if (loads++ == 0)
            paintsAtFirstLoad = m_counter.paints;
        co_return StoredSession{QStringLiteral("sid=old"), QStringLiteral("http://127.0.0.1:9")};
    }
    QCoro::Task<void> save(QString, QString) override { co_return; }
    QCoro::Task<void> clear() override
    {
        ++clears;
        co_return;
    }

private:
    const PaintCounter& m_counter;
};

}  // namespace

// Qt Test calls the private slots in declaration order and runs a test once per row of the slot
// with the same name plus _data. Each test builds its own screen or window, so none depends on
// what another left behind.
class LoginScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void showsEveryText();
    void startsWithAdminAndAnEmptyPassword();
    void enterSubmitsOnlyFromThePasswordField_data();
    void enterSubmitsOnlyFromThePasswordField();
    void buttonHandsOnTheFieldsAsTyped();
    void busyDisablesAndBlocksSubmitting();
    void errorTextIsShownInRed();
    void logoShowsTheFirstCharacter_data();
    void logoShowsTheFirstCharacter();
    void decorativeControlsChangeNothing();
    void cardAndButtonSizes();
    void windowRestoresTheSession_data();
    void windowRestoresTheSession();
};

void LoginScreenTest::showsEveryText()
{
    LoginScreen screen(AppBrand::defaults());
    const QStringList texts = labelTexts(screen);
    for (const QString& text :
         {QStringLiteral("TALIRO"), QStringLiteral("统一账号与组织能力"),
          QStringLiteral("登录入口"), QStringLiteral("Taliro"),
          QStringLiteral("一个账号进入对应的企业后台、员工工作台或学生/家长端。"),
          QStringLiteral("Taliro提供账号、组织、权限与协同能力。"),
          QStringLiteral("Taliro账号登录"), QStringLiteral("欢迎回来"), QStringLiteral("账号"),
          QStringLiteral("密码"), QStringLiteral("登录后自动进入对应身份页面。"),
          QStringLiteral("Powered by <b>Taliro</b>")}) {
        // QStringList::contains compares whole entries, so a text that is merely part of a longer
        // label does not pass. The message names the missing text, since the failing line is the
        // same for the whole loop.
        QVERIFY2(texts.contains(text), qPrintable(text));
    }
    QCOMPARE(child<QLineEdit>(screen, QStringLiteral("login-account-field"))->placeholderText(),
             QStringLiteral("请输入账号"));
    QCOMPARE(child<QLineEdit>(screen, QStringLiteral("login-password-field"))->placeholderText(),
             QStringLiteral("请输入密码"));
    QCOMPARE(child<QCheckBox>(screen, QStringLiteral("login-remember-check"))->text(),
             QStringLiteral("记住登录状态"));
    QCOMPARE(child<QPushButton>(screen, QStringLiteral("login-forgot-button"))->text(),
             QStringLiteral("忘记密码"));
    QCOMPARE(child<QPushButton>(screen, QStringLiteral("login-register-button"))->text(),
             QStringLiteral("注册账号"));
    QCOMPARE(child<QPushButton>(screen, QStringLiteral("login-submit-button"))->text(),
             QStringLiteral("登录"));

    // A tenant brand replaces the brand texts; the fixed lines stay.
    AppBrand tenant = AppBrand::defaults();
    tenant.appName = QStringLiteral("星河教育");
    tenant.badge = QStringLiteral("星河");
    screen.setBrand(tenant);
    // The account title joins the brand name and a fixed ending: "Taliro" gave "Taliro账号登录" above,
    // "星河教育" must give "星河教育账号登录". The labels are read again after setBrand because labelTexts
    // returns a copy.
    QVERIFY(labelTexts(screen).contains(QStringLiteral("星河教育账号登录")));
    QVERIFY(labelTexts(screen).contains(QStringLiteral("星河")));
    QVERIFY(labelTexts(screen).contains(QStringLiteral("Powered by <b>Taliro</b>")));
}

void LoginScreenTest::startsWithAdminAndAnEmptyPassword()
{
    LoginScreen screen(AppBrand::defaults());
    QCOMPARE(screen.accountText(), QStringLiteral("admin"));
    QCOMPARE(screen.passwordText(), QString());
    auto* password = child<QLineEdit>(screen, QStringLiteral("login-password-field"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The screen has not been shown, so its style may not have been applied to the field yet;
    // polishing it by hand makes the hint below the one a shown field gives.
    password->ensurePolished();
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
             0x2022);
}

void LoginScreenTest::enterSubmitsOnlyFromThePasswordField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("submissions");
    // Qt reports the main Enter key and the keypad's as two different codes, so each needs its
    // row. The last column is the number of loginRequested signals expected.
    QTest::newRow("Enter in the password field")
        << "login-password-field" << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter in the password field")
        << "login-password-field" << int(Qt::Key_Enter) << 1;
    QTest::newRow("Enter in the account field")
        << "login-account-field" << int(Qt::Key_Return) << 0;
}

void LoginScreenTest::enterSubmitsOnlyFromThePasswordField()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, submissions);
    LoginScreen screen(AppBrand::defaults());
    screen.show();
    QSignalSpy login(&screen, &LoginScreen::loginRequested);
    QTest::keyClicks(child<QLineEdit>(screen, QStringLiteral("login-password-field")),
                     QStringLiteral("s3cret"));
    auto* target = child<QLineEdit>(screen, field);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(login.count(), submissions);
    // Guarded because the row for the account field expects no signal, and first() must not be
    // called on an empty list.
    if (submissions)
        QCOMPARE(login.first(), (QVariantList{QStringLiteral("admin"), QStringLiteral("s3cret")}));
}

void LoginScreenTest::buttonHandsOnTheFieldsAsTyped()
{
    LoginScreen screen(AppBrand::defaults());
    screen.show();
    QSignalSpy login(&screen, &LoginScreen::loginRequested);
    auto* account = child<QLineEdit>(screen, QStringLiteral("login-account-field"));
    account->clear();
    QTest::keyClicks(account, QStringLiteral("  bob "));
    QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("login-submit-button")),
                      Qt::LeftButton);
    // Neither field is checked or trimmed here: the root trims the account.
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.first(), (QVariantList{QStringLiteral("  bob "), QString()}));
}

void LoginScreenTest::busyDisablesAndBlocksSubmitting()
{
    LoginScreen screen(AppBrand::defaults());
    screen.show();
    QSignalSpy login(&screen, &LoginScreen::loginRequested);
    auto* button = child<QPushButton>(screen, QStringLiteral("login-submit-button"));
    auto* password = child<QLineEdit>(screen, QStringLiteral("login-password-field"));

    screen.setBusy(true);  // as while the stored session is restored
    QCOMPARE(button->text(), QStringLiteral("登录中..."));
    QVERIFY(!button->isEnabled());
    // The key goes to the password field, not to the disabled button, so this checks that the
    // screen itself refuses to submit while busy.
    QTest::keyClick(password, Qt::Key_Return);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(login.count(), 0);

    screen.setBusy(false);
    QCOMPARE(button->text(), QStringLiteral("登录"));
    QVERIFY(button->isEnabled());
    // The count must be exactly 1 here: a press remembered from the busy time and replayed would
    // make it 2.
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(login.count(), 1);
}

void LoginScreenTest::errorTextIsShownInRed()
{
    LoginScreen screen(AppBrand::defaults());
    screen.show();
    auto* error = child<QLabel>(screen, QStringLiteral("login-error-text"));
    // isVisible() is false for any child of a hidden window, so the screen is shown first;
    // otherwise this check would pass, and the one after setErrorText fail, whatever the label
    // did.
    QVERIFY(!error->isVisible());
    screen.setErrorText(QStringLiteral("账号或密码错误"));
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("账号或密码错误"));
    QCOMPARE(error->textFormat(), Qt::PlainText);
    // Applies the style first, so the palette holds the styled colour. The bounds ask for a strong
    // red: (220, 38, 38) would pass, a pink such as (255, 107, 107) would fail on green and blue.
    error->ensurePolished();
    const QColor colour = error->palette().color(QPalette::WindowText);
    QVERIFY2(colour.red() > 180 && colour.green() < 80 && colour.blue() < 80,
             qPrintable(colour.name()));
    screen.setErrorText(QString());
    QVERIFY(!error->isVisible());
}

void LoginScreenTest::logoShowsTheFirstCharacter_data()
{
    QTest::addColumn<QString>("logoText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QString() << QStringLiteral("塔");
    QTest::newRow("default") << QStringLiteral("塔") << QStringLiteral("塔");
    QTest::newRow("tenant") << QStringLiteral("星河") << QStringLiteral("星");
}

void LoginScreenTest::logoShowsTheFirstCharacter()
{
    QFETCH(QString, logoText);
    QFETCH(QString, shown);
    AppBrand brand = AppBrand::defaults();
    brand.logoText = logoText;
    LoginScreen screen(brand);
    QCOMPARE(child<QLabel>(screen, QStringLiteral("login-logo"))->text(), shown);
}

void LoginScreenTest::decorativeControlsChangeNothing()
{
    LoginScreen screen(AppBrand::defaults());
    screen.show();
    QSignalSpy login(&screen, &LoginScreen::loginRequested);
    auto* remember = child<QCheckBox>(screen, QStringLiteral("login-remember-check"));
    QVERIFY(remember->isChecked());
    QTest::mouseClick(remember, Qt::LeftButton);
    QVERIFY(remember->isChecked());
    QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("login-forgot-button")),
                      Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("login-register-button")),
                      Qt::LeftButton);
    QCOMPARE(login.count(), 0);
    QCOMPARE(screen.accountText(), QStringLiteral("admin"));
}

void LoginScreenTest::cardAndButtonSizes()
{
    LoginScreen screen(AppBrand::defaults());
    screen.resize(1280, 800);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* card = child<QFrame>(screen, QStringLiteral("login-card"));
    auto* button = child<QPushButton>(screen, QStringLiteral("login-submit-button"));
    QTRY_COMPARE(card->width(), 410);
    QCOMPARE(button->height(), 52);
    // The button spans the card's content width.
    QCOMPARE(button->width(),
             card->contentsRect().width() - card->layout()->contentsMargins().left()
                 - card->layout()->contentsMargins().right());
    QVERIFY(child<QWidget>(screen, QStringLiteral("login-centre"))->width() <= 1120);
    // The hero sits left of the card with the 86 gap.
    auto* appName = child<QLabel>(screen, QStringLiteral("login-app-name"));
    QCOMPARE(appName->font().pixelSize(), 86);
    QVERIFY(appName->font().letterSpacing() < 0);  // tight
    QWidget* hero = child<QWidget>(screen, QStringLiteral("login-hero"));
    // QRect::right() is the last column inside the rectangle, hence the extra 1: a hero ending at
    // column 599 and a card starting at 686 give 686 - 599 - 1 = 86. Both geometries are relative
    // to the parent, so the two must share one.
    QCOMPARE(card->geometry().left() - hero->geometry().right() - 1, 86);
}

void LoginScreenTest::windowRestoresTheSession_data()
{
    QTest::addColumn<bool>("afterFirstPaint");
    QTest::addColumn<bool>("filesStored");
    QTest::addColumn<bool>("paintedFirst");
    // paintedFirst is the expected result: whether the stored session is first read after the
    // window has painted. Of the three rows, the one that both waits and has a stored file expects
    // true.
    QTest::newRow("now") << false << true << false;
    // Nothing to read: restored at once, so the first paint shows the screen ready, not busy.
    QTest::newRow("after the first paint, nothing stored") << true << false << false;
    QTest::newRow("after the first paint, a session stored") << true << true << true;
}

void LoginScreenTest::windowRestoresTheSession()
{
    QFETCH(bool, afterFirstPaint);
    QFETCH(bool, filesStored);
    QFETCH(bool, paintedFirst);
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QByteArray appData = qgetenv("APPDATA");
    qputenv("APPDATA", data.path().toUtf8());
    // QVERIFY and QCOMPARE return from the function when they fail, so the guard is what puts the
    // old value back on those paths.
    const auto restoreAppData = qScopeGuard([&] { qputenv("APPDATA", appData); });
    if (filesStored) {
        // Asked for after APPDATA has been redirected. The content does not matter here, since
        // NotedSessions supplies the session; the file merely has to exist.
        QFile file(SecureSessionStore::protectedFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("sealed");
    }

    PaintCounter counter;
    auto sessions = std::make_shared<NotedSessions>(counter);
    TaliroNativeApp window(AppBrand::defaults(), sessions, nullptr,
                           afterFirstPaint ? TaliroNativeApp::Restore::afterFirstPaint
                                           : TaliroNativeApp::Restore::now);
    window.installEventFilter(&counter);
    window.resize(1280, 800);
    // Gives a restore that does not wait for a paint the chance to run: by the next line two rows
    // have read the store once and the third has not read it.
    QCoreApplication::processEvents();
    QCOMPARE(sessions->loads, paintedFirst ? 0 : 1);
    // Waiting for the paint, the screen is busy.
    if (paintedFirst)
        QVERIFY(window.view()->loginScreen()->isBusy());

    window.show();
    QTRY_COMPARE(sessions->loads, 1);
    // Both sides are booleans. In the third row a count of 1 or more gives true; in the others the
    // store was read before show(), so the count was 0 and gives false.
    QCOMPARE(sessions->paintsAtFirstLoad > 0, paintedFirst);
    // Nothing answers: the sign-in screen is free and says why, and the session stays for the
    // next start (no server has said it is over).
    QTRY_VERIFY_WITH_TIMEOUT(!window.root()->restoring(), 20000);
    QCOMPARE(sessions->clears, 0);
    QVERIFY(!window.view()->loginScreen()->isBusy());
    QVERIFY(window.root()->error().has_value() && !window.root()->error()->isEmpty());
    // The read count is still 1: later paints and the failed restore must not start a second read.
    QCOMPARE(sessions->loads, 1);
}

QTEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
