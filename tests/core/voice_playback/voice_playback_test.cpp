// The voice chips' playback over a fake player and a fake server: the first tap downloads with
// the cookie and plays, a tap while playing pauses, later taps play the kept clip again from its
// beginning, failures become "播放语音失败：" + reason with nothing kept, and kept clips are
// bounded and go with their messages.

#include "core/chat/chat_test_support.h"
#include "core/chat/voice_message_playback.h"
#include "fake_audio_clip_player.h"

#include <QTest>

using namespace taliro;
using namespace taliro::testing;

namespace {

using State = AudioClipPlayer::State;

const char* kDocument
    = R"({"serviceGroups":[{"id":"g1","name":"一班"}],"contactUsers":[{"id":"u1"}]})";

JsonObject voiceMessage(const QString& id, const QString& mimeType = QStringLiteral("audio/wav"),
                        const QString& storage = QStringLiteral("s-1"))
{
    JsonObject m;
    m["id"] = fromQString(id);
    m["groupId"] = "g1";
    m["userId"] = "u2";
    m["kind"] = "voice";
    m["text"] = "语音消息 · 3秒";
    m["fileOriginalName"] = "voice_1.wav";
    m["fileStorageName"] = fromQString(storage);
    m["fileMimeType"] = fromQString(mimeType);
    return m;
}

struct Fixture
{
    ChatFixture f{kDocument};
    std::shared_ptr<FakeAudioClipPlayer::Log> log = std::make_shared<FakeAudioClipPlayer::Log>();
    std::unique_ptr<VoiceMessagePlayback> playback;
    QStringList notices;

    Fixture()
    {
        f.api->setCookie(QStringLiteral("sid=abc"));
        f.start();
        playback = std::make_unique<VoiceMessagePlayback>(
            f.chat.get(), [log = log] { return std::make_unique<FakeAudioClipPlayer>(log); });
        playback->setNotifier([this](const QString& text) { notices << text; });
    }
    void serve(const QString& id, int status, const QByteArray& body)
    {
        f.server.on("GET", QStringLiteral("/group-uploads/") + id).reply(status, body);
    }
    int downloads(const QString& id) const
    {
        return f.server.count("GET", QStringLiteral("/group-uploads/") + id);
    }
    FakeAudioClipPlayer* player(int i = 0) const { return log->players.value(i).data(); }
    // Taps and waits until the chip has stopped loading.
    bool tap(const JsonObject& message)
    {
        playback->toggle(message);
        const QString id = textValue(field(message, "id"));
        return QTest::qWaitFor([&] { return !playback->isLoading(id); }, 5000);
    }
};

}  // namespace

class VoicePlaybackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tapsPlayPauseAndReplayTheKeptClip();
    void playsWithTheMessagesMimeType_data();
    void playsWithTheMessagesMimeType();
    void failuresAreNotifiedAndLeaveTheChipIdle_data();
    void failuresAreNotifiedAndLeaveTheChipIdle();
    void tapsWithoutAddressOrWhileLoadingDoNothing();
    void keptClipsAreBoundedAndGoWithTheirMessages();
};

void VoicePlaybackTest::tapsPlayPauseAndReplayTheKeptClip()
{
    Fixture t;
    t.serve(QStringLiteral("v1"), 200, "RIFF-clip");
    const JsonObject message = voiceMessage(QStringLiteral("v1"));
    const QString id = QStringLiteral("v1");
    QVERIFY(!t.playback->chip(id));

    // First tap: loading while the clip downloads (with the cookie), then playing.
    t.playback->toggle(message);
    QVERIFY(t.playback->isLoading(id));
    QTRY_VERIFY(!t.playback->isLoading(id));
    QCOMPARE(t.downloads(id), 1);
    QCOMPARE(
        t.f.server.requestsTo("GET", QStringLiteral("/group-uploads/v1")).last().header("Cookie"),
        QByteArray("sid=abc"));
    QCOMPARE(t.log->players.size(), 1);
    QCOMPARE(t.player()->plays.size(), 1);
    QCOMPARE(t.player()->plays[0].bytes, QByteArray("RIFF-clip"));
    QVERIFY(t.playback->isPlaying(id));

    // A tap while playing pauses; the next plays the kept clip from its beginning.
    QVERIFY(t.tap(message));
    QCOMPARE(t.player()->pauses, 1);
    QCOMPARE(t.playback->chip(id)->playerState, State::paused);
    QVERIFY(t.tap(message));
    QCOMPARE(t.player()->plays.size(), 2);
    QVERIFY(t.playback->isPlaying(id));

    // Played to its end, a tap plays it once more; one download and one player throughout.
    t.player()->finish();
    QCOMPARE(t.playback->chip(id)->playerState, State::completed);
    QVERIFY(t.tap(message));
    QCOMPARE(t.player()->plays.size(), 3);
    QCOMPARE(t.player()->plays[2].bytes, QByteArray("RIFF-clip"));
    QCOMPARE(t.downloads(id), 1);
    QCOMPARE(t.log->players.size(), 1);
    QVERIFY(t.notices.isEmpty());
}

void VoicePlaybackTest::playsWithTheMessagesMimeType_data()
{
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("played");
    QTest::newRow("given") << "audio/mpeg" << QByteArray("ID3") << "audio/mpeg";
    QTest::newRow("trimmed") << "  audio/ogg \t" << QByteArray("OggS") << "audio/ogg";
    QTest::newRow("none: wav") << "" << QByteArray("RIFF") << "audio/wav";
    QTest::newRow("blank: wav, empty body played") << "   " << QByteArray() << "audio/wav";
}

void VoicePlaybackTest::playsWithTheMessagesMimeType()
{
    QFETCH(QString, mimeType);
    QFETCH(QByteArray, body);
    QFETCH(QString, played);
    Fixture t;
    t.serve(QStringLiteral("v1"), 200, body);
    QVERIFY(t.tap(voiceMessage(QStringLiteral("v1"), mimeType)));
    QVERIFY(t.notices.isEmpty());
    QCOMPARE(t.player()->plays.size(), 1);
    QCOMPARE(t.player()->plays[0].mimeType, played);
    QCOMPARE(t.player()->plays[0].bytes, body);
}

void VoicePlaybackTest::failuresAreNotifiedAndLeaveTheChipIdle_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("refuse");  // play() throws this
    QTest::addColumn<QString>("failLater");  // the backend reports this after starting
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("downloadsAfterRetry");
    QTest::newRow("404: nothing kept") << 404 << ""
                                       << ""
                                       << "播放语音失败：语音文件读取失败：HTTP 404" << 2;
    QTest::newRow("302: not followed") << 302 << ""
                                       << ""
                                       << "播放语音失败：语音文件读取失败：HTTP 302" << 2;
    QTest::newRow("no output device") << 200 << "没有可用的音频输出设备"
                                      << ""
                                      << "播放语音失败：没有可用的音频输出设备" << 1;
    QTest::newRow("undecodable clip") << 200 << ""
                                      << "Could not determine type of stream"
                                      << "播放语音失败：Could not determine type of stream" << 1;
}

void VoicePlaybackTest::failuresAreNotifiedAndLeaveTheChipIdle()
{
    QFETCH(int, status);
    QFETCH(QString, refuse);
    QFETCH(QString, failLater);
    QFETCH(QString, notice);
    QFETCH(int, downloadsAfterRetry);
    Fixture t;
    t.serve(QStringLiteral("v1"), status, "RIFF");
    t.log->refuseWith = refuse;
    const JsonObject message = voiceMessage(QStringLiteral("v1"));
    QVERIFY(t.tap(message));
    if (!failLater.isEmpty())
        t.player()->failWith(failLater);
    QCOMPARE(t.notices, QStringList{notice});
    QVERIFY(!t.playback->isPlaying(QStringLiteral("v1")));

    // The chip can be tapped again; a failed download was not kept, a downloaded clip was.
    t.log->refuseWith.clear();
    t.serve(QStringLiteral("v1"), 200, "RIFF");
    QVERIFY(t.tap(message));
    QCOMPARE(t.downloads(QStringLiteral("v1")), downloadsAfterRetry);
    QVERIFY(t.playback->isPlaying(QStringLiteral("v1")));
    QCOMPARE(t.notices.size(), 1);
}

void VoicePlaybackTest::tapsWithoutAddressOrWhileLoadingDoNothing()
{
    Fixture t;
    // No "fileStorageName": no address, so no chip state, no player, no request.
    t.playback->toggle(voiceMessage(QStringLiteral("v0"), QStringLiteral("audio/wav"), QString()));
    QVERIFY(!t.playback->chip(QStringLiteral("v0")));
    QCOMPARE(t.log->players.size(), 0);

    // A tap while the clip downloads is ignored: one request, one play.
    t.f.server.on("GET", QStringLiteral("/group-uploads/v1")).stream();
    const JsonObject message = voiceMessage(QStringLiteral("v1"));
    t.playback->toggle(message);
    QTRY_COMPARE(t.f.server.streams().size(), 1);
    t.playback->toggle(message);
    QVERIFY(t.playback->isLoading(QStringLiteral("v1")));
    QCOMPARE(t.player()->plays.size(), 0);
    t.f.server.closeStreams();
    QTRY_VERIFY(!t.playback->isLoading(QStringLiteral("v1")));
    QCOMPARE(t.player()->plays.size(), 1);
    QCOMPARE(t.downloads(QStringLiteral("v1")), 1);
    QVERIFY(t.notices.isEmpty());
}

void VoicePlaybackTest::keptClipsAreBoundedAndGoWithTheirMessages()
{
    Fixture t;
    const int count = VoiceMessagePlayback::kMaxKeptClips + 2;
    QSet<QString> ids;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("v%1").arg(i);
        ids << id;
        t.serve(id, 200, "RIFF" + QByteArray::number(i));
        QVERIFY(t.tap(voiceMessage(id)));
        if (i > 0)
            t.player(i)->finish();  // v0 keeps playing
    }
    // The least recently played idle clips make room, with their players; the playing one stays.
    QCOMPARE(t.log->destroyed, 2);
    QVERIFY(t.playback->isPlaying(QStringLiteral("v0")));
    QVERIFY(!t.playback->chip(QStringLiteral("v1")));
    QVERIFY(!t.playback->chip(QStringLiteral("v2")));
    QVERIFY(t.playback->chip(QStringLiteral("v3"))->bytes.has_value());
    QVERIFY(t.tap(voiceMessage(QStringLiteral("v3"))));
    QCOMPARE(t.downloads(QStringLiteral("v3")), 1);
    QVERIFY(t.tap(voiceMessage(QStringLiteral("v1"))));
    QCOMPARE(t.downloads(QStringLiteral("v1")), 2);
    QVERIFY(t.notices.isEmpty());

    // Messages no longer shown take their chips and players along.
    ids.remove(QStringLiteral("v5"));
    const int before = t.log->destroyed;
    t.playback->keepOnly(ids);
    QCOMPARE(t.log->destroyed, before + 1);
    QVERIFY(!t.playback->chip(QStringLiteral("v5")));
    t.playback.reset();
    QCOMPARE(t.log->destroyed, int(t.log->players.size()));
}

QTEST_GUILESS_MAIN(VoicePlaybackTest)
#include "voice_playback_test.moc"
