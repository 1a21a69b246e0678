#pragma once

// The full-window, dark audio and video room. It owns one NativeTrtcMeetingController, shows a
// tile per participant (kept per user id, so a video view is never re-created), the room
// controls, and a small share card while the screen is shared and the window compacted. It
// closes once: `closed(false)` from the back arrow, `closed(true)` after leaving or ending.

#include "core/meetings/native_trtc_meeting_controller.h"

#include <QHash>
#include <QWidget>

#include <optional>

#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace taliro {
class TrtcVideoView;
class WindowPlacer;
}  // namespace taliro

namespace taliro::meetings {

class MeetingTile;

class NativeTrtcMeetingPage : public QWidget, private MeetingDialogs
{
    Q_OBJECT
public:
    // The window is placed through `placer` (none: the window stays where it is); `clipboard`
    // defaults to the system clipboard.
    NativeTrtcMeetingPage(MeetingRoomInputs inputs, TrtcCloudProvider* provider, QWidget* parent,
                          WindowPlacer* placer, ClipboardSink* clipboard = nullptr);
    // The same, the page keeping the placer it is given.
    NativeTrtcMeetingPage(MeetingRoomInputs inputs, TrtcCloudProvider* provider, QWidget* parent,
                          std::unique_ptr<WindowPlacer> placer, ClipboardSink* clipboard = nullptr);
    ~NativeTrtcMeetingPage() override;

    NativeTrtcMeetingController* controller() const { return m_controller.get(); }
    int gridColumns() const { return m_columns; }
    MeetingTile* tileFor(const QString& userId) const { return m_tiles.value(userId); }
    bool isClosed() const { return m_closed; }
    // Closes the page with false (the host goes away, the session ended).
    void dismiss() { close(false); }

Q_SIGNALS:
    void closed(bool leftOrEnded);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<bool> confirmEndMeeting() override;
    QCoro::Task<std::optional<TrtcScreenSource>>
    pickScreenSource(QList<TrtcScreenSource> sources) override;
    QCoro::Task<bool> confirmScreenCaptureFallback() override;
    QCoro::Task<std::optional<JsonObject>> pickContact(std::vector<JsonObject> contacts) override;
    QCoro::Task<std::optional<QStringList>> pickGroups(std::vector<JsonObject> groups) override;

    void buildRoomView(QWidget* view);
    void buildCompactView(QWidget* view);
    QPushButton* addControl(QLayout* row, const QString& name);
    void render();
    void showView(QWidget* view);
    void renderTiles();
    void renderControls();
    void close(bool result);
    QCoro::Task<void> leaveAndClose();
    QCoro::Task<void> endAndClose();

    std::unique_ptr<WindowPlacer> m_ownPlacer;
    std::unique_ptr<ClipboardSink> m_ownClipboard;
    std::unique_ptr<NativeTrtcMeetingController> m_controller;
    bool m_closed = false;
    int m_columns = 2;
    int m_tileHeight = -1;  // the height last given to the tiles

    QStackedLayout* m_stack = nullptr;
    QWidget* m_roomView = nullptr;
    QWidget* m_compactView = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_recordingPill = nullptr;
    QLabel* m_countPill = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QHash<QString, MeetingTile*> m_tiles;
    MeetingTile* m_localTile = nullptr;
    QStringList m_tileOrder;
    bool m_relayout = true;

    QPushButton* m_mic = nullptr;
    QPushButton* m_camera = nullptr;
    QPushButton* m_screen = nullptr;
    QPushButton* m_record = nullptr;
    QPushButton* m_invite = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_share = nullptr;
    QPushButton* m_end = nullptr;
    QPushButton* m_leave = nullptr;

    QLabel* m_compactTitle = nullptr;
    QLabel* m_compactStatus = nullptr;
    QLabel* m_compactCount = nullptr;
    QLabel* m_compactRecording = nullptr;
    QToolButton* m_expand = nullptr;
    QPushButton* m_compactMic = nullptr;
    QPushButton* m_compactCamera = nullptr;
    QPushButton* m_compactStop = nullptr;
    QPushButton* m_compactEnd = nullptr;
    QPushButton* m_compactLeave = nullptr;
};

// One participant's tile: the video view on black, the name and the stream icons along the bottom.
class MeetingTile : public QWidget
{
    Q_OBJECT
public:
    MeetingTile(bool isLocal, QWidget* parent = nullptr);
    void setUser(const TrtcRemoteUserState& user);
    TrtcVideoView* view() const { return m_view; }
    QString nameText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isLocal;
    std::optional<TrtcRemoteUserState> m_user;
    TrtcVideoView* m_view;
    QWidget* m_bar;
    QLabel* m_name;
    QLabel* m_share;
    QLabel* m_mic;
    QLabel* m_cam;
};

}  // namespace taliro::meetings
