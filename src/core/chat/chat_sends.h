#pragma once

// Sending from the chat: the sending flag and the status line every flow of the chat reports in,
// its snack bars, and the sends of the composer (ChatSends): a text or each picked file is shown
// at once as a pending local message that turns into the stored message, or stays failed with
// the retry marker. Local ids come from a clock of its own, strictly increasing.

#include "core/attachments/picked_attachment.h"
#include "core/clock.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace taliro {

class ChatController;
class UploadProgress;

// The sending state of the chat and its sends. It reads the selection and the inputs of the chat
// and keeps its pending messages there (the visible list is the chat's).
//
// Sends can overlap (Enter sends a text while a file goes up, a meeting starts while a text is
// on its way): the sending flag is held by every send that runs and clears when the last ends.
class ChatSends : public QObject
{
    Q_OBJECT
public:
    // A child of `chat`, which outlives it.
    explicit ChatSends(ChatController* chat);

    // Whether any send runs.
    bool isSending() const { return m_running > 0; }
    const QString& statusText() const { return m_statusText; }
    void setStatusText(const QString& text);
    // A send of its own (the voice messages, the meeting flows) holds the sending flag from
    // beginSend until its endSend; every beginSend is matched by one endSend.
    void beginSend();
    void endSend();
    // Where snack bars go; the sink gets the friendly text and shows at most three lines of it.
    void setSnackSink(std::function<void(const QString&)> sink) { m_snack = std::move(sink); }
    void snack(const QString& text);
    // Runs `action` holding the sending flag, with the status line cleared; a failure goes to the
    // status line and a snack bar. The flag is let go in every outcome.
    QCoro::Task<void> runSending(std::function<QCoro::Task<void>()> action);

    // Microseconds since the epoch for local message ids; tests fix it. Ids stay strictly
    // increasing whatever the clock says.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Sends the trimmed text to the selection as a pending local message; false (nothing done)
    // for a blank text or without a selection, so the composer keeps its text.
    bool sendText(const QString& text);
    // Sends a failed local message again, to its own conversation (a file message with its file).
    void retryLocalTextMessage(const JsonObject& message);
    // Sends picked files to the conversation `kind`/`id` one after another under the sending
    // flag, each shown at once as a pending local file message (its name and how far it went up)
    // that turns into the stored message, or stays failed with the retry marker; the first
    // failure ends the send (files sent before it stay sent) and reaches the status line and a
    // snack bar. After the last file the chat reloads.
    QCoro::Task<void> sendFiles(QList<PickedAttachment> files, QString kind, QString id);
    // The composer's attach button: the files chosen in the inputs' file dialog go to the
    // conversation selected when it was asked (sendFiles); nothing without a selection, while a
    // send runs, without a dialog, or when none is chosen.
    QCoro::Task<void> pickAndSendFiles();
    // How far the file going up now is (the first of files going up at once: another file that
    // starts meanwhile shows its progress on its own pending message only).
    UploadProgress* uploadProgress() const { return m_upload; }

Q_SIGNALS:
    // The sending flag or the status line changed.
    void changed();

private:
    // What `changed` is about, to tell a real change from none.
    struct Shown
    {
        bool sending;
        QString statusText;
    };
    Shown shown() const { return {isSending(), m_statusText}; }
    void tellIfChanged(const Shown& before);
    qint64 nextLocalMicros();
    QCoro::Task<void> runTextSend(QString localId, QString kind, QString id, QString text);
    QCoro::Task<void> sendFileMessages(QList<PickedAttachment> files, QString kind, QString id);
    // One pending file message `localId` goes up; throws the failure after marking it failed.
    QCoro::Task<void> sendFileMessage(QString localId, PickedAttachment file, QString kind,
                                      QString id);
    QCoro::Task<void> retryFileMessage(QString localId, PickedAttachment file, QString kind,
                                       QString id);
    // Puts the whole percent of `progress` on the pending file message `localId`.
    void showUploadProgress(const UploadProgress* progress, const QString& localId);

    ChatController* m_chat;
    // The sends running now.
    int m_running = 0;
    QString m_statusText;
    std::function<void(const QString&)> m_snack;
    Clock m_clock;
    qint64 m_lastLocalMicros = 0;
    UploadProgress* m_upload;
    // The pending file message the upload progress belongs to; empty while no file holds it.
    QString m_uploadLocalId;
};

}  // namespace taliro
