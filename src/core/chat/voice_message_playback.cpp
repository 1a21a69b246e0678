/*
 * Runs a tap on a voice chip from its message to sound: the tap finds or creates the chip, a
 * coroutine fetches the clip if it is not kept and starts the player, and the player's signals
 * flow back into the chip's state. The map of chips is shared by all of these steps and can lose
 * entries while a download is suspended, so the callbacks and the coroutine look a chip up by id
 * instead of holding on to a pointer.
 */
#include "core/chat/voice_message_playback.h"

#include "core/api/authenticated_fetcher.h"
#include "core/app_exception.h"
#include "core/chat/chat_controller.h"
#include "core/chat/chat_files.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"

#include <QPointer>

namespace taliro {

namespace {

QString text(const JsonObject& m, const char* key)
{
    return textValue(field(m, key));
}

}  // namespace

VoiceMessagePlayback::VoiceMessagePlayback(ChatController* chat, PlayerFactory factory,
                                           QObject* parent)
    : QObject(parent), m_chat(chat), m_factory(std::move(factory))
{ }

VoiceMessagePlayback::~VoiceMessagePlayback()
{
    // The players go first: none may report into a half-destroyed object.
    m_chips.clear();
}

VoiceMessageChipState* VoiceMessagePlayback::find(const QString& messageId)
{
    const auto found = m_chips.find(messageId);
    return found == m_chips.end() ? nullptr : found->second.get();
}

const VoiceMessageChipState* VoiceMessagePlayback::chip(const QString& messageId) const
{
    const auto found = m_chips.find(messageId);
    return found == m_chips.end() ? nullptr : found->second.get();
}

bool VoiceMessagePlayback::isLoading(const QString& messageId) const
{
    const VoiceMessageChipState* state = chip(messageId);
    return state && state->loading;
}

bool VoiceMessagePlayback::isPlaying(const QString& messageId) const
{
    const VoiceMessageChipState* state = chip(messageId);
    return state && state->playerState == AudioClipPlayer::State::playing;
}

bool VoiceMessagePlayback::anyActive() const
{
    for (const auto& [id, state] : m_chips) {
        if (state->loading || state->playerState == AudioClipPlayer::State::playing)
            return true;
    }
    return false;
}

bool VoiceMessagePlayback::anyLoading() const
{
    for (const auto& [id, state] : m_chips) {
        if (state->loading)
            return true;
    }
    return false;
}

VoiceMessageChipState& VoiceMessagePlayback::createChip(const QString& messageId)
{
    auto state = std::make_unique<VoiceMessageChipState>();
    // Without a factory the chip still exists but has no player; playing it then ends in a failure
    // notice.
    if (m_factory)
        state->player = m_factory();
    if (AudioClipPlayer* player = state->player.get()) {
        player->setParent(nullptr);  // owned by the chip alone
        // The callbacks capture the id, not the chip, so a report for a chip no longer in the map
        // is ignored.
        connect(player, &AudioClipPlayer::stateChanged, this,
                [this, messageId](AudioClipPlayer::State next) {
                    if (VoiceMessageChipState* s = find(messageId)) {
                        s->playerState = next;
                        Q_EMIT chipChanged(messageId);
                    }
                });
        connect(player, &AudioClipPlayer::failed, this, [this, messageId](const QString& message) {
            if (VoiceMessageChipState* s = find(messageId)) {
                s->playerState = AudioClipPlayer::State::stopped;
                Q_EMIT chipChanged(messageId);
            }
            // The reason is passed on even when the chip is no longer found.
            notify(message);
        });
    }
    // Moving the unique_ptr into the map leaves the state at the same address, so this reference
    // stays valid.
    VoiceMessageChipState& ref = *state;
    m_chips[messageId] = std::move(state);
    return ref;
}

void VoiceMessagePlayback::toggle(const JsonObject& message)
{
    const QString id = text(message, messagekey::kId);
    const AuthenticatedFetcher* fetcher = m_chat ? m_chat->inputs().fetcher.get() : nullptr;
    const QString url
        = chatfiles::messageFileUrl(fetcher ? fetcher->baseUrl() : QString(), message);
    if (id.isEmpty() || url.isEmpty())
        return;
    VoiceMessageChipState* state = find(id);
    // Ignoring taps during loading keeps one chip from starting two downloads.
    if (state && state->loading)
        return;
    if (!state)
        state = &createChip(id);
    // The counter grows with every accepted tap, a pausing one included, so a smaller value means
    // a less recent use.
    state->lastUse = ++m_uses;
    if (state->playerState == AudioClipPlayer::State::playing) {
        if (state->player)
            state->player->pause();
        state->loading = false;
        Q_EMIT chipChanged(id);
        return;
    }
    runPlay(id, url, text(message, messagekey::kFileMimeType));
}

// The parameters are taken by value because the caller does not wait for the task: its own strings
// are gone once the download suspends.
QCoro::Task<void> VoiceMessagePlayback::runPlay(QString messageId, QString url, QString mimeType)
{
    // Turns null if this object is destroyed during the download, so it is checked after the wait
    // before any member is touched.
    QPointer<VoiceMessagePlayback> self(this);
    if (VoiceMessageChipState* state = find(messageId)) {
        state->loading = true;
        Q_EMIT chipChanged(messageId);
    }
    try {
        // Looked up again because a slot connected to the signal above may have dropped the chip.
        VoiceMessageChipState* state = find(messageId);
        if (!state)
            co_return;
        QByteArray bytes;
        if (state->bytes) {
            bytes = *state->bytes;
        } else {
            const std::shared_ptr<AuthenticatedFetcher> fetcher
                = m_chat ? m_chat->inputs().fetcher : nullptr;
            bytes = co_await chatfiles::downloadVoiceBytes(fetcher, url);
            if (!self)
                co_return;
            // The pointer from before the download may dangle by now, so it is replaced before
            // use.
            state = find(messageId);
            if (!state)
                co_return;  // the message went away meanwhile
            // Stored before trimming so that the new clip counts toward both limits; its id
            // exempts it from being dropped.
            state->bytes = bytes;
            trimKeptClips(messageId);
        }
        const QString type
            = mimeType.trimmed().isEmpty() ? QStringLiteral("audio/wav") : mimeType.trimmed();
        // Thrown only to reach the handler below, which turns it into the same kind of notice as a
        // failed download. A clip downloaded by then stays kept.
        if (!state->player)
            throw TextException(QStringLiteral("没有可用的音频播放器"));
        state->player->play(bytes, type);
    } catch (...) {
        if (!self)
            co_return;
        notify(failureText(std::current_exception(), FailureWording::readable));
    }
    if (!self)
        co_return;
    // Success and failure both arrive here, so a failed download does not leave the chip loading
    // and the next tap can try again.
    if (VoiceMessageChipState* state = find(messageId)) {
        state->loading = false;
        Q_EMIT chipChanged(messageId);
    }
}

// Drops one clip per round and counts afresh until both limits hold. With nine idle clips of 1 MiB
// the first round counts 9 against 8 and drops the one with the lowest use number; the second
// counts 8 and stops.
void VoiceMessagePlayback::trimKeptClips(const QString& keepId)
{
    for (;;) {
        int kept = 0;
        qint64 bytes = 0;
        auto oldest = m_chips.end();
        for (auto it = m_chips.begin(); it != m_chips.end(); ++it) {
            const VoiceMessageChipState& s = *it->second;
            // Chips without a clip take no part: they are neither counted nor dropped here.
            if (!s.bytes)
                continue;
            ++kept;
            bytes += s.bytes->size();
            const bool idle = !s.loading && s.playerState != AudioClipPlayer::State::playing;
            if (it->first != keepId && idle
                && (oldest == m_chips.end() || s.lastUse < oldest->second->lastUse))
                oldest = it;
        }
        // When every other clip is loading or playing there is no candidate, and the limits may
        // stay exceeded.
        if ((kept <= kMaxKeptClips && bytes <= kMaxKeptBytes) || oldest == m_chips.end())
            return;
        // The id is copied first because erasing the entry destroys its key. The whole chip goes,
        // player included.
        const QString dropped = oldest->first;
        m_chips.erase(oldest);
        Q_EMIT chipChanged(dropped);
    }
}

void VoiceMessagePlayback::keepOnly(const QSet<QString>& messageIds)
{
    // The signals wait until the loop is done, since a slot that changes the map could invalidate
    // the iterator.
    QStringList dropped;
    for (auto it = m_chips.begin(); it != m_chips.end();) {
        if (messageIds.contains(it->first)) {
            ++it;
        } else {
            dropped << it->first;
            it = m_chips.erase(it);
        }
    }
    for (const QString& id : dropped)
        Q_EMIT chipChanged(id);
}

void VoiceMessagePlayback::notify(const QString& reason)
{
    if (m_notify)
        m_notify(kPlayVoiceFailedPrefix + reason);
}

}  // namespace taliro
