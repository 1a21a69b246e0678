/*
 * Checks that a conversation's local marks (pinned, muted, cleared at, read at) reach their JSON
 * file and come back from it. A change shows in memory at once, while its write waits for a later
 * turn of the event loop, so a spy on the saved signal counts the writes and each case decides
 * whether the loop gets to run. Every test uses its own file name and removes that file first, so
 * a leftover from an aborted run cannot pass for its result.
 */
#include "chat_test_support.h"
#include "core/chat/chat_local_marks.h"
#include "core/storage/app_folders.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace taliro;
using namespace taliro::testing;

using MarkChange = std::function<void(ChatLocalMarks&)>;
using MarkCheck = std::function<bool(const ChatLocalMarks&)>;
// Lets the two std::function aliases serve as data columns for addColumn and QFETCH. The macro
// must stand at global scope, so it cannot move into the anonymous namespace below.
Q_DECLARE_METATYPE(MarkChange)
Q_DECLARE_METATYPE(MarkCheck)

namespace {

const QString kKey = QStringLiteral("group:g1");
const QString kTime = QStringLiteral("2024-05-01T08:00:00.000Z");

}  // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which fill the rows for
// the slot of the same name. Q_OBJECT in a .cpp file also needs the .moc include at the end.
class ChatLocalMarksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsEachMarkAcrossAReopen_data();
    void keepsEachMarkAcrossAReopen();
    void writesOnceForTheChangesOfOneTurn();
    void anUnchangedPinOrMuteWritesNothing();
    void writesAPendingChangeWhenDestroyed();
    void resetDropsAPendingChange();
};

// Each row pairs a change with a check that runs twice: on the object just changed and on one
// reopened from the file. The checks also look at the neighbouring mark, so a mark stored under
// the other's key fails.
void ChatLocalMarksTest::keepsEachMarkAcrossAReopen_data()
{
    QTest::addColumn<MarkChange>("change");
    QTest::addColumn<MarkCheck>("check");
    QTest::newRow("pin") << MarkChange([](ChatLocalMarks& m) {
        // QVERIFY returns from the lambda only: a failure here is recorded, but the test function
        // still goes on to its check.
        QVERIFY(m.setPinned(kKey, true));
    }) << MarkCheck([](const ChatLocalMarks& m) { return m.isPinned(kKey) && !m.isMuted(kKey); });
    QTest::newRow("mute") << MarkChange([](ChatLocalMarks& m) {
        QVERIFY(m.setMuted(kKey, true));
    }) << MarkCheck([](const ChatLocalMarks& m) { return m.isMuted(kKey) && !m.isPinned(kKey); });
    QTest::newRow("clear mark") << MarkChange([](ChatLocalMarks& m) {
        m.setClearedAt(kKey, kTime);
    }) << MarkCheck([](const ChatLocalMarks& m) {
        return m.clearedAt(kKey) == kTime && m.readAt(kKey).isEmpty();
    });
    QTest::newRow("read mark") << MarkChange([](ChatLocalMarks& m) { m.setReadAt(kKey, kTime); })
                               << MarkCheck([](const ChatLocalMarks& m) {
                                      return m.readAt(kKey) == kTime && m.clearedAt(kKey).isEmpty();
                                  });
}

void ChatLocalMarksTest::keepsEachMarkAcrossAReopen()
{
    QFETCH(MarkChange, change);
    QFETCH(MarkCheck, check);
    const QString name = QStringLiteral("chat_state_marks-reopen.json");
    removeStateFile(name);
    {
        ChatLocalMarks marks;
        marks.open(storage::userDataFile(name));
        // Attached after open and before the change, so that only what follows the change is
        // counted.
        QSignalSpy saved(&marks, &ChatLocalMarks::saved);
        change(marks);
        QVERIFY(check(marks));
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 5000);
        // The signal carries whether the write succeeded; its count alone would accept a failed
        // write.
        QCOMPARE(saved.at(0).at(0).toBool(), true);
    }
    // The first object is gone by now, so what this one shows can only come from the file.
    ChatLocalMarks reopened;
    reopened.open(stateFilePath(name));
    QCOMPARE(reopened.path(), stateFilePath(name));
    QVERIFY(check(reopened));
    removeStateFile(name);
}

void ChatLocalMarksTest::writesOnceForTheChangesOfOneTurn()
{
    const QString name = QStringLiteral("chat_state_marks-turn.json");
    removeStateFile(name);
    ChatLocalMarks marks;
    marks.open(storage::userDataFile(name));
    QSignalSpy saved(&marks, &ChatLocalMarks::saved);
    QVERIFY(marks.setPinned(QStringLiteral("group:g1"), true));
    QVERIFY(marks.setPinned(QStringLiteral("direct:u2"), true));
    QVERIFY(marks.setMuted(QStringLiteral("group:g1"), true));
    marks.setReadAt(QStringLiteral("group:g1"), kTime);
    QCOMPARE(saved.size(), 0);  // nothing written inside the turn
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 5000);
    // Compared byte for byte: four changes, one write, and the pins in the order they were made,
    // as sorting would put direct:u2 before group:g1.
    QCOMPARE(
        readStateFile(name),
        QByteArray(
            R"({"pinnedConversations":["group:g1","direct:u2"],"mutedConversations":["group:g1"],)"
            R"("locallyClearedAt":{},"locallyReadAt":{"group:g1":"2024-05-01T08:00:00.000Z"}})"));
    // Gives a surplus second write the chance to show up before the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(saved.size(), 1);

    // A later turn writes again, with the pin order kept.
    QVERIFY(marks.setPinned(QStringLiteral("group:g1"), false));
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 5000);
    QCOMPARE(marks.pinned().keys(), QStringList{QStringLiteral("direct:u2")});
    QVERIFY(readStateFile(name).startsWith(R"({"pinnedConversations":["direct:u2"],)"));
    removeStateFile(name);
}

void ChatLocalMarksTest::anUnchangedPinOrMuteWritesNothing()
{
    const QString name = QStringLiteral("chat_state_marks-unchanged.json");
    removeStateFile(name);
    ChatLocalMarks marks;
    marks.open(storage::userDataFile(name));
    QSignalSpy saved(&marks, &ChatLocalMarks::saved);
    // The setters return whether anything changed: clearing a pin or mute that was never set gives
    // false and must not queue a write.
    QVERIFY(!marks.setPinned(kKey, false));
    QVERIFY(!marks.setMuted(kKey, false));
    QCoreApplication::processEvents();
    QCOMPARE(saved.size(), 0);
    // This also shows that opening a path creates no file.
    QVERIFY(!QFile::exists(stateFilePath(name)));

    QVERIFY(marks.setMuted(kKey, true));
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 5000);
    // Setting true a second time is no change either, so the count stays at the one write of the
    // first call.
    QVERIFY(!marks.setMuted(kKey, true));
    QCoreApplication::processEvents();
    QCOMPARE(saved.size(), 1);
    removeStateFile(name);
}

void ChatLocalMarksTest::writesAPendingChangeWhenDestroyed()
{
    const QString name = QStringLiteral("chat_state_marks-destroyed.json");
    removeStateFile(name);
    {
        ChatLocalMarks marks;
        marks.open(storage::userDataFile(name));
        QVERIFY(marks.setPinned(kKey, true));
    }  // no turn of the event loop in between
    // The event loop never ran, so the pin is in the file only if the destructor wrote it itself.
    // Without that, a change made just before shutdown would be lost.
    ChatLocalMarks reopened;
    reopened.open(stateFilePath(name));
    QVERIFY(reopened.isPinned(kKey));
    removeStateFile(name);
}

void ChatLocalMarksTest::resetDropsAPendingChange()
{
    const QString name = QStringLiteral("chat_state_marks-reset.json");
    removeStateFile(name);
    ChatLocalMarks marks;
    marks.open(storage::userDataFile(name));
    QSignalSpy saved(&marks, &ChatLocalMarks::saved);
    QVERIFY(marks.setPinned(kKey, true));
    // Has to forget the write queued by the pin above as well as the marks in memory.
    marks.reset();
    QVERIFY(!marks.isPinned(kKey));
    QCoreApplication::processEvents();
    // The loop turn tried the queued write, this tries a forced one. Neither may write, or the
    // dropped pin would come back at the next open.
    marks.flush();
    QCOMPARE(saved.size(), 0);
    QVERIFY(!QFile::exists(stateFilePath(name)));
}

int runChatLocalMarksTest(int argc, char** argv)
{
    ChatLocalMarksTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chat_local_marks_test.moc"
