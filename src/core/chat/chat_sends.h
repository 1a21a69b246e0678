#pragma once

// Sending from the chat: the sending flag and the status line every flow of the chat reports in,
// its snack bars, and the sends of the composer (ChatSends): a text or each picked file is shown
// at once as a pending local message (PendingMessage, kept here) that turns into the stored
// message, or stays failed with the retry marker. Local ids come from a clock of its own,
// strictly increasing. Every send started here is held until it ends, and ends with the chat.

#include "core/attachments/picked_attachment.h"
#include "core/chat/pending_message.h"
#include "core/clock.h"
#include "core/json/json.h"
#include "core/owned_tasks.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace taliro {

class ChatController;
class UploadProgress;

// The sending state of the chat and its sends with their pending messages. It reads the selection
// and the inputs of the chat; the visible list, which shows the pending messages, is the chat's.
//
// Sends can overlap (Enter sends a text while a file goes up, a meeting starts while a text is
// on its way): the sending flag is held by every send that runs and clears when the last ends.
//
// A send started here (a text, a retry, the composer's files, a message action) is held until it
// ends; when the chat goes (endSends(), or the destructor) each one still running returns at
// once without touching the chat, and an answer that comes later is dropped.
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
    // beginSend until its endSend; every beginSend is matched by one endSend (an endSend without
    // one is a fault: it asserts, and in a release build it is reported and leaves the flag as
    // the sends that do run hold it).
    void beginSend();
    void endSend();
    // Where snack bars go; the sink gets the friendly text and shows at most three lines of it.
    void setSnackSink(std::function<void(const QString&)> sink) { m_snack = std::move(sink); }
    void snack(const QString& text);
    // Runs `action` holding the sending flag, with the status line cleared; a failure goes to the
    // status line and a snack bar. The flag is let go in every outcome.
    QCoro::Task<void> runSending(std::function<QCoro::Task<void>()> action);
    // runSending, held here until it ends.
    void startSending(std::function<QCoro::Task<void>()> action);

    // Microseconds since the epoch for local message ids; tests fix it. Ids stay strictly
    // increasing whatever the clock says.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // Sends the trimmed text to the selection as a pending local message; false (nothing done)
    // for a blank text or without a selection, so the composer keeps its text.
    bool sendText(const QString& text);
    // Sends the pending message `localId` again, to its own conversation (a file message with its
    // file); nothing once it is no longer pending.
    void retryLocalTextMessage(const QString& localId);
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
    // pickAndSendFiles, held here until it ends.
    void sendPickedFiles();
    // How far the file going up now is (the first of files going up at once: another file that
    // starts meanwhile shows its progress on its own pending message only).
    UploadProgress* uploadProgress() const { return m_upload; }

    // ---- pending messages ----
    // The pending messages of every conversation, in the order they were made.
    const std::vector<PendingMessage>& pendingMessages() const { return m_pending; }
    const PendingMessage* pendingMessage(const QString& localId) const;
    // Forgets them all, telling no one (another user's chat starts; it redraws after).
    void clearPendingMessages() { m_pending.clear(); }

    // Sends started here that have not ended yet.
    int runningSends() const { return m_tasks.running(); }
    // Ends every send started here at once: each returns without touching the chat (which goes).
    void endSends() { m_tasks.endAll(); }

Q_SIGNALS:
    // The sending flag or the status line changed.
    void changed();
    // A pending message came or went.
    void pendingMessagesChanged();
    // The state of the pending message `localId` changed (sending or failed, its error, its
    // progress); what the list shows of it stays the same.
    void pendingMessageChanged(const QString& localId);

private:
    // What `changed` is about, to tell a real change from none.
    struct Shown
    {
        bool sending;
        QString statusText;
    };
    Shown shown() const { return {isSending(), m_statusText}; }
    void tellIfChanged(const Shown& before);
    // One send lets go of the sending flag.
    void releaseSend();
    qint64 nextLocalMicros();
    void addPending(PendingMessage message);
    PendingMessage* findPending(const QString& localId);
    // `change` applied to the pending message `localId`, when there is one.
    void changePending(const QString& localId, const std::function<void(PendingMessage&)>& change);
    void removePending(const QString& localId);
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
    std::vector<PendingMessage> m_pending;
    // The sends started here; last, so it ends them before anything else of this goes.
    OwnedTasks m_tasks;
};

}  // namespace taliro
