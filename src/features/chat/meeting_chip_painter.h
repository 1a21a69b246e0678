#pragma once

// The meeting card inside a message bubble: a camera square, "TRTC 视频会议", "房间 " + room and
// a button reading "已结束", "请重新发起" or "加入". Ended cards and cards to be started again
// are grey; a joinable card is light blue.

#include "core/chat/meeting_card_state.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace taliro::chat {

inline constexpr int kMeetingChipHeight = 64;

void paintMeetingChip(QPainter& painter, const QRectF& box, const QString& roomId,
                      MeetingCardState state, bool focused = false);
// Where the button lies inside a chip drawn in `box`.
QRectF meetingChipButtonRect(const QRectF& box);

}  // namespace taliro::chat
