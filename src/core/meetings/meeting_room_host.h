#pragma once

// Where the meeting room opens: over the whole window, one room at a time. openRoom completes
// with true when the person left or ended the meeting, false when they went back (or the room
// could not open because one is already open, or the session ended). The host gives the room
// the operations of the signed-in session; the caller names the meeting and who may be invited.

#include "core/meetings/native_trtc_meeting_controller.h"

#include <QCoro/QCoroTask>

namespace taliro::meetings {

class MeetingRoomHost
{
public:
    virtual ~MeetingRoomHost() = default;
    virtual bool roomOpen() const = 0;
    virtual QCoro::Task<bool> openRoom(MeetingRoomInputs inputs) = 0;
};

}  // namespace taliro::meetings
