#pragma once

// The "meetings" page (and the classroom's console): the meeting console over a
// MeetingConsoleController. A person picks a student plan and a service group, creates a
// meeting or joins an existing entry, publishes the meeting card to the group, leaves, starts
// and stops cloud recording, and sees the server's latest meeting and recording records. The
// console carries no audio or video.
//
// Inputs: setInputs({operations, document, refresh}) on every refresh; selections, the typed
// entry id, the held meeting and recording and the status survive them.

#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/meetings/meeting_console_controller.h"

#include <QWidget>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace taliro {
namespace ui {
class InfoRow;
enum class ButtonKind;
enum class Glyph;
}  // namespace ui
}  // namespace taliro

namespace taliro::meetings {

class MeetingRecordRow;

// "meetings", and the classroom's own console: the controller takes them as they come.
using MeetingInputs = MeetingConsoleController::Inputs;

class MeetingPage : public QWidget
{
    Q_OBJECT
public:
    explicit MeetingPage(QWidget* parent = nullptr);
    ~MeetingPage() override;

    void setInputs(MeetingInputs inputs);

    MeetingConsoleController* controller() const { return m_controller; }

private:
    QPushButton* addButton(QWidget* row, const QString& name, const QString& text, ui::Glyph glyph,
                           ui::ButtonKind kind);
    void render();
    void renderSelectors();
    void renderRecords();

    MeetingConsoleController* m_controller;
    QComboBox* m_planSelector = nullptr;
    QLineEdit* m_entryField = nullptr;
    QComboBox* m_groupSelector = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_join = nullptr;
    QPushButton* m_publish = nullptr;
    QPushButton* m_leave = nullptr;
    QPushButton* m_startRecording = nullptr;
    QPushButton* m_stopRecording = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_meetingInfo = nullptr;
    std::array<ui::InfoRow*, 4> m_infoRows{};
    std::vector<MeetingRecordRow*> m_recordRows;
    QLabel* m_noRecords = nullptr;
    int m_itemRevision = -1;
};

}  // namespace taliro::meetings
