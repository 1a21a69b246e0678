// The chat page's voice chips: one player per played message (made on the first tap, disposed
// with the message or the page), the chips repainted while one loads or plays, and playback
// failures as snack bars.

#include "core/chat/chat_controller.h"
#include "core/chat/voice_message_playback.h"
#include "core/chat/workspace_conversation.h"
#include "core/json/lenient.h"
#include "features/chat/chat_message_view.h"
#include "features/chat/chat_workspace_page.h"
#include "features/chat/message_bubble_delegate.h"
#include "ui/toast.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace taliro::chat {

namespace {
// The spinner turns in twelve steps; the wave moves once a second.
constexpr int kLoadingRepaintMs = 80;
constexpr int kPlayingRepaintMs = 250;
}  // namespace

void ChatWorkspacePage::installVoicePlayback()
{
    // Players come from the maker the root hands in (see setInputs); none until then.
    m_voicePlayback = new VoiceMessagePlayback(m_chat, AudioClipPlayerFactory(), this);
    m_voicePlayback->setNotifier([this](const QString& text) {
        if (m_toast)
            m_toast->showToast(text);
    });
    QPointer<VoiceMessagePlayback> playback(m_voicePlayback);
    m_bubbles->setVoiceChipLook([playback](const QString& id) {
        return playback ? VoiceChipLook{playback->isLoading(id), playback->isPlaying(id)}
                        : VoiceChipLook();
    });

    m_voicePlaybackTimer = new QTimer(this);
    const auto pace = [this] {
        if (!m_voicePlayback->anyActive()) {
            m_voicePlaybackTimer->stop();
            return;
        }
        const int interval = m_voicePlayback->anyLoading() ? kLoadingRepaintMs : kPlayingRepaintMs;
        if (!m_voicePlaybackTimer->isActive() || m_voicePlaybackTimer->interval() != interval)
            m_voicePlaybackTimer->start(interval);
    };
    connect(m_voicePlaybackTimer, &QTimer::timeout, this, [this, pace] {
        m_messages->viewport()->update();
        pace();
    });
    connect(m_voicePlayback, &VoiceMessagePlayback::chipChanged, this, [this, pace] {
        m_messages->viewport()->update();
        pace();
    });

    // A chip goes with its message: another conversation or a new list drops the others.
    const auto keepShown = [this] {
        QSet<QString> ids;
        for (const JsonObject& message : m_chat->messages())
            ids.insert(textValue(field(message, messagekey::kId)));
        m_voicePlayback->keepOnly(ids);
    };
    connect(m_chat, &ChatController::messagesReset, this, keepShown);
    connect(m_chat, &ChatController::selectionChanged, this, keepShown);
}

}  // namespace taliro::chat
