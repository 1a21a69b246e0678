/*
 * Declares test doubles for the media engine, its provider and the window placer. The provider
 * owns both the log and the cloud that writes to it, so one list shows engine and provider calls
 * in the order they were made. Commands leave a trace in that log, while events and results come
 * only from what the test sets or emits. The window placer stands apart, with public fields the
 * test changes directly.
 */
#pragma once

// A scripted media engine for tests: every call is one canonical line in a log shared with its
// provider ("enterRoom sdkAppId=1400000001 userId=u1 userSig=s roomId=8801 role=anchor
// scene=videoCall", "startRemoteView u2 sub 7"); events are driven by the test and arrive
// queued, as the real engine's do.

#include "core/ports/trtc_callback_dispatcher.h"
#include "core/ports/trtc_cloud.h"
#include "core/ports/window_placer.h"

#include <QStringList>

#include <map>

namespace taliro::testing {

class FakeTrtcCloud : public TrtcCloud
{
    Q_OBJECT
public:
    // The log is borrowed: it must not be null and must outlive the cloud, since every command
    // writes through it.
    explicit FakeTrtcCloud(QStringList* log, QObject* parent = nullptr);

    // What getScreenCaptureSources answers; none = the listing is missing.
    void setSources(std::optional<QList<TrtcScreenSource>> sources)
    {
        m_sources = std::move(sources);
    }
    // Open to the provider, which shuts it down in destroySharedInstance and checks that state in
    // sharedInstance.
    TrtcCallbackDispatcher& dispatcher() { return m_dispatcher; }

    void emitError(int code, const QString& message);
    void emitEnterRoom(qint64 result);
    void emitExitRoom(int reason);
    void emitRemoteUserEnter(const QString& userId);
    void emitRemoteUserLeave(const QString& userId, int reason = 0);
    void emitVideoAvailable(const QString& userId, bool available);
    void emitSubStreamAvailable(const QString& userId, bool available);
    void emitAudioAvailable(const QString& userId, bool available);

    void registerListener(TrtcCloudListener* listener) override;
    void unRegisterListener(TrtcCloudListener* listener) override;
    void setDefaultStreamRecvMode(bool autoRecvAudio, bool autoRecvVideo) override;
    void enterRoom(const TrtcParams& params, TrtcAppScene scene) override;
    void exitRoom() override;
    void setVideoEncoderParam(const TrtcVideoEncParam& param) override;
    void startLocalAudio(TrtcAudioQuality quality) override;
    void stopLocalAudio() override;
    void muteLocalAudio(bool mute) override;
    void startLocalPreview(bool frontCamera, int viewId) override;
    void stopLocalPreview() override;
    void muteLocalVideo(TrtcVideoStreamType stream, bool mute) override;
    void startRemoteView(const QString& userId, TrtcVideoStreamType stream, int viewId) override;
    void stopRemoteView(const QString& userId, TrtcVideoStreamType stream) override;
    QCoro::Task<std::optional<QList<TrtcScreenSource>>>
    getScreenCaptureSources(QSize thumbnail, QSize icon) override;
    void selectScreenCaptureTarget(const TrtcScreenSource& source, const QRect& captureRect,
                                   const TrtcScreenCaptureProperty& property) override;
    void startScreenCapture(std::optional<int> viewId, TrtcVideoStreamType stream,
                            const TrtcVideoEncParam& param) override;
    void stopScreenCapture() override;
    void startSystemAudioLoopback() override;
    void stopSystemAudioLoopback() override;

private:
    void log(const QString& line) { m_log->append(line); }

    QStringList* m_log;
    TrtcCallbackDispatcher m_dispatcher;
    // Empty until setSources is called, so by default the listing counts as missing.
    std::optional<QList<TrtcScreenSource>> m_sources;
};

// Exists for its signal alone: a coroutine can await a signal only on a QObject, and
// sharedInstance waits on this one while held.
class FakeTrtcGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// Hands out one FakeTrtcCloud; `failOn("sharedInstance", text)` makes the next request throw.
class FakeTrtcCloudProvider : public TrtcCloudProvider
{
public:
    FakeTrtcCloudProvider();
    ~FakeTrtcCloudProvider() override;

    QStringList& log() { return m_log; }
    // Null until sharedInstance has first built a cloud. After destroySharedInstance it still
    // returns the shut down one, until the next request replaces it.
    FakeTrtcCloud* cloud() const { return m_cloud.get(); }
    // Stays planned until a request uses it; a second call for the same operation replaces the
    // text.
    void failOn(const QString& operation, const QString& text) { m_failures[operation] = text; }
    // Makes sharedInstance wait until release() is called.
    void hold() { m_held = true; }
    void release();

    QCoro::Task<TrtcCloud*> sharedInstance() override;
    void destroySharedInstance() override;

private:
    // Declared before m_cloud so that it is destroyed after it, as the cloud keeps a pointer to
    // this list.
    QStringList m_log;
    std::unique_ptr<FakeTrtcCloud> m_cloud;
    std::map<QString, QString> m_failures;
    bool m_held = false;
    FakeTrtcGate m_gate;
};

// Logs "place 1482 18 420 270 topmost" (or "normal").
class FakeWindowPlacer : public WindowPlacer
{
public:
    // The fields are independent: setting present to false leaves bounds as they are, so a test
    // for a missing window sets both if it needs both.
    bool present = true;
    std::optional<QRect> bounds = QRect(100, 80, 1280, 800);
    QRect area = QRect(0, 0, 1920, 1080);
    QStringList log;

    bool windowPresent() const override { return present; }
    std::optional<QRect> windowBounds() const override { return bounds; }
    QRect screenArea() const override { return area; }
    // Only logs; bounds keep their value, so windowBounds() does not reflect the placement.
    void place(const QRect& rect, bool topmost) override;
};

}  // namespace taliro::testing
