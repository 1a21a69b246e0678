#pragma once

// Voice messages in the chat: the body a recorded WAV file travels in, and the texts of the
// recording flow (whose steps are members of ChatController, in chat_voice_messages.cpp).

#include "core/json/json.h"
#include "core/ports/voice_recorder.h"

#include <QString>

namespace taliro::chatvoice {

inline const QString kSelectConversationFirst = QStringLiteral("请先选择一个会话");
inline const QString kStartingText = QStringLiteral("正在启动麦克风...");
inline const QString kSendingText = QStringLiteral("正在发送语音...");
inline const QString kSendFailedPrefix = QStringLiteral("语音发送失败：");
inline const QString kCancelledText = QStringLiteral("录音已取消");
inline const QString kFileMissingText = QStringLiteral("语音文件生成失败，请重新录制");

// A recording is sent by itself once it has run this many seconds.
inline constexpr int kVoiceLimitSeconds = VoiceRecorder::kMaxSeconds;

// {"text": "语音消息 · " + seconds + "秒", "fileOriginalName": the WAV file's name,
//  "fileDataUrl", then "groupId" (kind "group") or "toUserId": id}.
JsonObject voiceMessageBody(int seconds, const QString& wavPath, JsonString dataUrl,
                            const QString& kind, const QString& id);

}  // namespace taliro::chatvoice
