/*
 * Delivers events to registered listeners later, from the event loop of the dispatcher's thread,
 * and gives names to stream, scene and role values. post queues one call per listener registered
 * at that moment, and each call checks the registration again before it runs. Listeners are kept
 * as plain pointers and are not owned, so one has to be removed before it is destroyed. After
 * shutDown, new listeners and events are ignored and calls already queued do nothing.
 */
#include "platform/trtc_cloud.h"

#include <QMetaObject>

#include <algorithm>

namespace taliro {

TrtcCallbackDispatcher::TrtcCallbackDispatcher(QObject* parent) : QObject(parent) {}

void TrtcCallbackDispatcher::add(TrtcCloudListener* listener)
{
    if (m_shutDown || !listener || isRegistered(listener))
        return;
    m_listeners.push_back(listener);
}

void TrtcCallbackDispatcher::remove(TrtcCloudListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

bool TrtcCallbackDispatcher::isRegistered(TrtcCloudListener* listener) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void TrtcCallbackDispatcher::shutDown()
{
    m_shutDown = true;
    m_listeners.clear();
}

void TrtcCallbackDispatcher::post(std::function<void(TrtcCloudListener&)> event)
{
    if (m_shutDown)
        return;
    for (TrtcCloudListener* listener : m_listeners) {
        // The context object is this dispatcher: a destroyed one drops the event with it.
        QMetaObject::invokeMethod(
            this,
            [this, listener, event] {
                // Compares the address before using it, so a listener removed after posting is not
                // touched. One removed and added again before delivery still gets the event.
                if (!m_shutDown && isRegistered(listener))
                    event(*listener);
            },
            Qt::QueuedConnection);
    }
}

QString trtcStreamName(TrtcVideoStreamType stream)
{
    switch (stream) {
    case TrtcVideoStreamType::big: return QStringLiteral("big");
    case TrtcVideoStreamType::small: return QStringLiteral("small");
    case TrtcVideoStreamType::sub: return QStringLiteral("sub");
    }
    return {};
}

QString trtcSceneName(TrtcAppScene scene)
{
    switch (scene) {
    case TrtcAppScene::videoCall: return QStringLiteral("videoCall");
    case TrtcAppScene::live: return QStringLiteral("live");
    case TrtcAppScene::audioCall: return QStringLiteral("audioCall");
    case TrtcAppScene::voiceChatRoom: return QStringLiteral("voiceChatRoom");
    }
    return {};
}

QString trtcRoleName(TrtcRoleType role)
{
    return role == TrtcRoleType::anchor ? QStringLiteral("anchor") : QStringLiteral("audience");
}

}  // namespace taliro
