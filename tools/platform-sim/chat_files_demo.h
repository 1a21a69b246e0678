#pragma once

// Files in the demo chat: a payment order, a PDF, a picture, a spreadsheet, a file the server no
// longer holds and voice messages (short WAVs, with and without transcript) in the long-running
// group; the group materials contexts; files sent from the client kept (capped) and served back.

#include "core/json/json.h"
#include "demo_workspace.h"

#include <QDateTime>
#include <QHash>

#include <deque>

namespace taliro::platformsim {

void addChatFileDemoData(JsonObject& document, QHash<QString, DemoFile>& files,
                         const QDateTime& now);

// The materials context of a group: its archive files, pushed resources and assignments.
JsonObject chatMaterialsContext(const JsonObject& document, const QString& groupId,
                                const QString& planId);

// Keeps the data URL of a sent file message as a download of `message` (a stored copy named by
// "fileStorageName" and "fileMimeType"); at most 40 files and 80 MB, the oldest dropped first.
void keepSentChatFile(QHash<QString, DemoFile>& files, std::deque<QString>& kept,
                      JsonObject& message, const JsonObject& body, bool group);

// A 16 kHz mono 16-bit PCM WAV of `seconds` of a soft tone (the demo's voice messages).
QByteArray demoVoiceWav(double seconds, double frequency);

}  // namespace taliro::platformsim
