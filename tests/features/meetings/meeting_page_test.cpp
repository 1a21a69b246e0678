// The meeting console as a person sees and uses it, offscreen: which buttons can be pressed,
// what typing and clicking send and show, the records card, and that a refresh keeps what the
// person chose.

#include "core/api/api_client.h"
#include "core/meetings/meeting_console_controller.h"
#include "fake_platform_server.h"
#include "find_child.h"
#include "features/meetings/meeting_page.h"
#include "json_fixture.h"
#include "ui/layout/check_line.h"
#include "ui/layout/info_row.h"
#include "ui/theme/theme.h"
#include "wait_for.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace taliro;
using namespace taliro::testing;
using taliro::meetings::MeetingPage;

namespace {

// Two plans, the second without a grade, one service group and no records. The tests rely on each
// of these: on the plan labels, on the group id sent when joining, and on the empty records card.
const char kWorkspace[]
    = R"({"plans":[{"id":"plan-1","studentName":"张子涵","grade":"高三"},{"id":"plan-2","studentName":"李明轩"}],)"
      R"("serviceGroups":[{"id":"g-1","name":"张子涵 · 服务群"}],"meetingRecords":[]})";

// Wraps the object in a shared, read-only document; each call makes a new one, so passing it to
// setInputs acts as a refresh even when the content is equal.
WorkspaceDocument documentOf(const JsonObject& object)
{
    return std::make_shared<const SectionedDocument>(object);
}

// The order here fixes which digit of enabledWord stands for which button, so the words in
// enabledButtons_data must change along with it.
const QStringList kButtons{"meeting-create-button",          "meeting-join-button",
                           "meeting-publish-button",         "meeting-leave-button",
                           "meeting-start-recording-button", "meeting-stop-recording-button"};

}  // namespace

// Each test drives a real page whose requests go through a real ApiClient to a fake server. Tests
// act on child widgets found by object name, then check the widgets, the page's controller or the
// requests the server recorded. Replies come through the event loop, so whatever depends on one is
// awaited with a QTRY macro.
class MeetingPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void enabledButtons_data();
    void enabledButtons();
    void typingAndClickingJoin();
    void entryFieldChangedAnyWay_data();
    void entryFieldChangedAnyWay();
    void recordsCard();
    void refreshKeepsSelectionsAndItems();

private:
    QString enabledWord() const;
    QString statusText() const;

    // Declared in the order they depend on each other, so destruction in reverse also takes the
    // page down first.
    std::unique_ptr<FakePlatformServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<MeetingPage> m_page;
};

// Runs before every test and every data row, so no row inherits a meeting, a typed id or a request
// count from the one before.
void MeetingPageTest::init()
{
    m_server = std::make_unique<FakePlatformServer>();
    m_server->on("POST", "/api/trtc/token")
        .replyJson(
            200,
            fixtureObject(
                R"({"roomId":8801,"meetingId":"ms-1","meetingEntryId":"me-8801","recordingReady":true})"));
    m_server->on("POST", "/api/trtc/recording/start")
        .replyJson(200, fixtureObject(R"({"taskId":"rec-1"})"));
    m_api = std::make_unique<ApiClient>(m_server->baseUrl());
    m_page = std::make_unique<MeetingPage>();
    m_page->resize(1100, 900);
    m_page->setInputs({m_api->pageOperations(), documentOf(fixtureObject(kWorkspace)), {}});
    // isVisible is true only when the ancestors are shown too, so the visibility checks need the
    // page itself on show.
    m_page->show();
}

// Users go before what they use: the page holds operations from the client, and the client talks
// to the server.
void MeetingPageTest::cleanup()
{
    m_page.reset();
    m_api.reset();
    m_server.reset();
}

// The enabled buttons as a word of 0s and 1s, in the page's order.
QString MeetingPageTest::enabledWord() const
{
    QString word;
    for (const QString& name : kButtons) {
        auto* button = child<QPushButton>(*m_page, name);
        // A button that cannot be found reads as 0, just like a disabled one; only a row that
        // expects 1 in its place would reveal a wrong name.
        word += button && button->isEnabled() ? u'1' : u'0';
    }
    return word;
}

QString MeetingPageTest::statusText() const
{
    auto* status = child<QLabel>(*m_page, QStringLiteral("meeting-status"));
    return status ? status->text() : QString();
}

// The digits stand for create, join, publish, leave, start recording and stop recording. "111101"
// thus means that all but starting a recording can be pressed.
void MeetingPageTest::enabledButtons_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("enabled");
    QTest::newRow("at first") << "initial"
                              << "100000";
    QTest::newRow("entry id typed") << "typed"
                                    << "110000";
    QTest::newRow("meeting held") << "meeting"
                                  << "111110";
    QTest::newRow("recording held") << "recording"
                                    << "111101";
    QTest::newRow("busy") << "busy"
                          << "000000";
}

void MeetingPageTest::enabledButtons()
{
    QFETCH(QString, state);
    QFETCH(QString, enabled);
    auto* field = child<QLineEdit>(*m_page, QStringLiteral("meeting-entry-field"));
    QVERIFY(field);
    if (state == "typed") {
        // The spaces around the id must not keep the join button from being enabled.
        QTest::keyClicks(field, QStringLiteral(" me-1 "));
    } else if (state == "meeting" || state == "recording") {
        QTest::mouseClick(child<QPushButton>(*m_page, QStringLiteral("meeting-create-button")),
                          Qt::LeftButton);
        // Waits for both: the meeting must be held and the request finished, because a busy page
        // disables all six buttons.
        QTRY_VERIFY(m_page->controller()->meeting() && !m_page->controller()->isBusy());
        // Creating fills in the entry id, so joining becomes possible.
        QCOMPARE(field->text(), QStringLiteral("me-8801"));
        if (state == "recording") {
            QTest::mouseClick(
                child<QPushButton>(*m_page, QStringLiteral("meeting-start-recording-button")),
                Qt::LeftButton);
            // The same wait for the second request, so that the word is read after the page has
            // settled.
            QTRY_VERIFY(m_page->controller()->recording() && !m_page->controller()->isBusy());
        }
    } else if (state == "busy") {
        // Replaces the canned reply from init with one that stays open, so the page remains busy
        // while the buttons are checked.
        m_server->on("POST", "/api/trtc/token").stream();
        QTest::mouseClick(child<QPushButton>(*m_page, QStringLiteral("meeting-create-button")),
                          Qt::LeftButton);
        // The request having reached the server shows that the click took effect before the word
        // is compared.
        QTRY_COMPARE(m_server->count("POST", "/api/trtc/token"), 1);
    }
    QCOMPARE(enabledWord(), enabled);
    if (state == "meeting") {
        auto* info = child<QWidget>(*m_page, QStringLiteral("meeting-info"));
        QVERIFY(info && info->isVisible());
        // The room number in the first row and the recording state in the last come from the token
        // reply set up in init: roomId 8801 and recordingReady true.
        const auto rows = info->findChildren<ui::InfoRow*>();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0]->labelWidget()->text(), QStringLiteral("房间号"));
        QCOMPARE(rows[0]->valueWidget()->text(), QStringLiteral("8801"));
        QCOMPARE(rows[3]->valueWidget()->text(), QStringLiteral("录制已配置，可启动"));
    }
    if (state == "busy")
        m_server->closeStreams();
}

void MeetingPageTest::typingAndClickingJoin()
{
    auto* field = child<QLineEdit>(*m_page, QStringLiteral("meeting-entry-field"));
    QCOMPARE(field->accessibleName(), QStringLiteral("已有会议入口 ID（仅加入时填写）"));
    QCOMPARE(statusText(), MeetingConsoleController::initialStatus());
    QVERIFY(!child<QWidget>(*m_page, QStringLiteral("meeting-info"))->isVisible());

    QTest::keyClicks(field, QStringLiteral("me-8801"));
    auto* join = child<QPushButton>(*m_page, QStringLiteral("meeting-join-button"));
    QVERIFY(join->isEnabled());
    // The keyboard works the button as a click does.
    join->setFocus();
    // Space presses a focused QPushButton, which is why the focus is set first.
    QTest::keyClick(join, Qt::Key_Space);
    QTRY_COMPARE(statusText(), QStringLiteral("已加入现有会议入口 me-8801，房间 8801。"));
    const auto sent = m_server->requestsTo("POST", "/api/trtc/token");
    QCOMPARE(sent.size(), 1);
    // The body is compared as text, so the order of the keys counts too. The test never picks a
    // group: g-1 is the only one in the workspace and is sent as the conversation.
    QCOMPARE(
        QString::fromUtf8(sent[0].body),
        QStringLiteral(
            R"({"roomType":"meeting","startNew":false,"meetingEntryId":"me-8801","conversationKind":"group","conversationId":"g-1"})"));
    QVERIFY(child<QWidget>(*m_page, QStringLiteral("meeting-info"))->isVisible());
    // The status can be selected for copying.
    QVERIFY(child<QLabel>(*m_page, QStringLiteral("meeting-status"))->textInteractionFlags()
            & Qt::TextSelectableByMouse);
}

// Each value names a branch of setEntry in the test; "value" is the one its final else handles.
void MeetingPageTest::entryFieldChangedAnyWay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("set by code") << "code";
    QTest::newRow("text contents set by assistive technology") << "replaceText";
    QTest::newRow("value set by assistive technology") << "value";
}

// "加入已有会议" follows the field whichever way its text changes, not only through typing.
void MeetingPageTest::entryFieldChangedAnyWay()
{
    QFETCH(QString, how);
    auto* field = child<QLineEdit>(*m_page, QStringLiteral("meeting-entry-field"));
    auto* join = child<QPushButton>(*m_page, QStringLiteral("meeting-join-button"));
    // Qt keeps and owns this interface, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    QVERIFY(accessible);
    // Replaces the whole text by the route under test, so the same steps can run for every row.
    const auto setEntry = [&](const QString& text) {
        if (how == QLatin1String("typed")) {
            // With everything selected, typed text replaces the old and Backspace clears it. An
            // empty text needs that key, since keyClicks would send nothing for it.
            field->selectAll();
            if (text.isEmpty())
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, text);
        } else if (how == QLatin1String("code")) {
            field->setText(text);
        } else if (how == QLatin1String("replaceText")) {
            QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
            QVERIFY(editable && accessible->textInterface());
            // The range covers the text now in the field: 0 to 0 while it is empty, 0 to 7 once it
            // holds "me-8801".
            editable->replaceText(0, accessible->textInterface()->characterCount(), text);
        } else {
            accessible->setText(QAccessible::Value, text);
        }
    };
    QVERIFY(!join->isEnabled());
    setEntry(QStringLiteral("me-8801"));
    QCOMPARE(field->text(), QStringLiteral("me-8801"));
    QVERIFY(join->isEnabled());
    // The controller must have the new text as well, not only the widget.
    QCOMPARE(m_page->controller()->entryIdText(), QStringLiteral("me-8801"));
    setEntry(QString());
    QCOMPARE(field->text(), QString());
    QVERIFY(!join->isEnabled());
    setEntry(QStringLiteral("  "));
    QVERIFY(!join->isEnabled());  // blank is not an entry id
}

void MeetingPageTest::recordsCard()
{
    // Counts the rows on show rather than those that exist, since findChildren also returns hidden
    // ones.
    auto visibleRows = [this] {
        int shown = 0;
        for (auto* row : m_page->findChildren<QWidget*>(QStringLiteral("meeting-record-row")))
            shown += row->isVisible() ? 1 : 0;
        return shown;
    };
    auto* none = child<QLabel>(*m_page, QStringLiteral("meeting-no-records"));
    QVERIFY(none->isVisible());
    QCOMPARE(none->text(), QStringLiteral("暂无会议记录。"));
    QCOMPARE(visibleRows(), 0);

    JsonObject workspace = fixtureObject(kWorkspace);
    JsonArray records;
    records.push_back(fixtureObject(
        R"({"type":"cloud_recording","roomId":"<b>x</b>","status":"stopped","startedByName":"林晓","startedAt":"10:00","taskId":"rec-1"})"));
    // Adds fourteen meetings, 1 to 14, to the one recording, fifteen records in all. They carry no
    // type, name, time or task id.
    for (int i = 1; i < 15; ++i)
        records.push_back(JsonObject{
            {"roomId", 9000 + i}, {"status", "ended"}, {"meetingId", "ms-" + std::to_string(i)}});
    workspace["meetingRecords"] = records;
    m_page->setInputs({m_api->pageOperations(), documentOf(workspace), {}});
    QVERIFY(!none->isVisible());
    // Of the fifteen records twelve are shown, so the card has an upper limit.
    QCOMPARE(visibleRows(), 12);

    // Server texts stay plain text; the row tells assistive technology what it shows.
    const auto rows = m_page->findChildren<QFrame*>(QStringLiteral("meeting-record-row"));
    // The title is found by its opening word, as a row holds several labels.
    QLabel* title = nullptr;
    for (QLabel* label : rows.front()->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("房间")))
            title = label;
    }
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("房间 <b>x</b> · stopped"));
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // The accessible name is the title followed by who started it, when, and the task id, joined
    // by spaces.
    QCOMPARE(rows.front()->accessibleName(),
             QStringLiteral("房间 <b>x</b> · stopped 林晓 10:00 rec-1"));
    // Every row's look: a bold title over a small muted subtitle, and the glyph of its kind (a
    // recording's differs from a meeting's; rows of one kind show the same one).
    const auto iconOf = [](QFrame* row) {
        // The glyph is the first label with a pixmap; a row without one gives a null image, which
        // the loop below rejects.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->pixmap().isNull())
                return label->pixmap().toImage();
        }
        return QImage();
    };
    for (QFrame* row : rows) {
        // Only rows on show have to meet the look.
        if (!row->isVisible())
            continue;
        auto* rowTitle = row->findChild<QLabel*>(QStringLiteral("meeting-record-title"));
        auto* rowSubtitle = row->findChild<QLabel*>(QStringLiteral("meeting-record-subtitle"));
        QVERIFY(rowTitle && rowSubtitle);
        QCOMPARE(rowTitle->font().weight(), QFont::Bold);
        QCOMPARE(rowSubtitle->font().pixelSize(), 12);
        QCOMPARE(rowSubtitle->palette().color(QPalette::WindowText),
                 ui::theme::color(ui::theme::kMutedText));
        QVERIFY(rowSubtitle->font().weight() < QFont::Bold);
        QVERIFY(!iconOf(row).isNull());
    }
    // Row 0 is the cloud recording, rows 1 and 2 are plain meetings. This counts on findChildren
    // returning the rows in the order of the records.
    QVERIFY(iconOf(rows[0]) != iconOf(rows[1]));
    QCOMPARE(iconOf(rows[1]), iconOf(rows[2]));

    // Going back to a workspace without records must bring the notice back and leave no row of the
    // old list visible.
    m_page->setInputs({m_api->pageOperations(), documentOf(fixtureObject(kWorkspace)), {}});
    QVERIFY(none->isVisible());
    QCOMPARE(visibleRows(), 0);

    // The third statement tells what this client offers.
    const auto lines = m_page->findChildren<ui::CheckLine*>();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0]->textWidget()->text(),
             QStringLiteral("后端 token 已接：客户端不会暴露 TRTC SecretKey。"));
    // What the room does on this system: the local camera picture only, no microphone and no
    // remote audio or video; nothing about a Windows mode this system does not have.
    const QString local = lines[2]->textWidget()->text();
    QVERIFY2(local.contains(QStringLiteral("本机摄像头"))
                 && local.contains(QStringLiteral("不采集麦克风"))
                 && local.contains(QStringLiteral("不收发远端音频和视频")),
             qPrintable(local));
    QVERIFY2(!local.contains(QStringLiteral("Windows"))
                 && !local.contains(QStringLiteral("开发者模式")),
             qPrintable(local));
}

void MeetingPageTest::refreshKeepsSelectionsAndItems()
{
    auto* plans = child<QComboBox>(*m_page, QStringLiteral("meeting-plan-selector"));
    QCOMPARE(plans->count(), 2);
    QCOMPARE(plans->itemText(0), QStringLiteral("张子涵 · 高三"));
    // The second plan has no grade, yet the separator stays in its label.
    QCOMPARE(plans->itemText(1), QStringLiteral("李明轩 · "));
    QCOMPARE(plans->accessibleName(), QStringLiteral("学生/课堂档案"));
    plans->setFocus();
    // Down moves the selection from the first plan to the second, through the keyboard and not by
    // setting the index in code.
    QTest::keyClick(plans, Qt::Key_Down);
    QCOMPARE(m_page->controller()->selectedPlanId(), std::optional<QString>("plan-2"));
    QTest::keyClicks(child<QLineEdit>(*m_page, QStringLiteral("meeting-entry-field")),
                     QStringLiteral("me-5"));

    // A refresh with the same plans: the selector keeps its items and the choice.
    const int revision = m_page->controller()->itemRevision();
    // The document is a new object with equal content, so an unchanged revision shows that the
    // items are compared by content.
    m_page->setInputs({m_api->pageOperations(), documentOf(fixtureObject(kWorkspace)), {}});
    QCOMPARE(m_page->controller()->itemRevision(), revision);
    QCOMPARE(plans->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>(*m_page, QStringLiteral("meeting-entry-field"))->text(),
             QStringLiteral("me-5"));

    // The chosen plan removed: the first one shows and is used.
    m_page->setInputs({m_api->pageOperations(),
                       documentOf(fixtureObject(
                           R"({"plans":[{"id":"plan-1","studentName":"张子涵","grade":"高三"}]})")),
                       {}});
    // plan-2 was the choice and is gone, so the index falls from 1 to 0 and the controller must
    // follow to plan-1 instead of keeping an id that is no longer listed.
    QCOMPARE(plans->count(), 1);
    QCOMPARE(plans->currentIndex(), 0);
    QCOMPARE(m_page->controller()->selectedPlanId(), std::optional<QString>("plan-1"));
    // This workspace has no serviceGroups key at all, which must empty the group selector rather
    // than leave g-1 in it.
    QCOMPARE(child<QComboBox>(*m_page, QStringLiteral("meeting-group-selector"))->count(), 0);
}

QTEST_MAIN(MeetingPageTest)
#include "meeting_page_test.moc"
