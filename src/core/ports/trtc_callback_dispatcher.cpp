/*
 * Fans each engine event out as one queued call per registered listener, so delivery waits for the
 * event loop of the thread this object lives in. Shutdown and registration are tested when the
 * event is posted and again when it is delivered, because both can change in between.
 */
#include "core/ports/trtc_callback_dispatcher.h"

#include <QMetaObject>

#include <algorithm>

namespace taliro {

TrtcCallbackDispatcher::TrtcCallbackDispatcher(QObject* parent) : QObject(parent) { }

void TrtcCallbackDispatcher::add(TrtcCloudListener* listener)
{
    if (m_shutDown || !listener || isRegistered(listener))
        return;
    m_listeners.push_back(listener);
}

void TrtcCallbackDispatcher::remove(TrtcCloudListener* listener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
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
                // The stored pointer is only compared until this test passes, so a listener
                // removed while its call was queued is not dereferenced. One removed and added
                // again in the meantime still gets the event.
                if (!m_shutDown && isRegistered(listener))
                    event(*listener);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace taliro
