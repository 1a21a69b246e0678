#pragma once

// The one way a media engine implementation hands its events to the room session.

#include "core/ports/trtc_cloud.h"

#include <QObject>

#include <functional>
#include <vector>

namespace taliro {

// Queues events for the registered listeners of one engine instance. An event is handed to a
// listener only if, when it is delivered, that listener is still registered and the instance
// has not been destroyed.
class TrtcCallbackDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit TrtcCallbackDispatcher(QObject* parent = nullptr);

    void add(TrtcCloudListener* listener);
    void remove(TrtcCloudListener* listener);
    bool isRegistered(TrtcCloudListener* listener) const;
    // Forgets every listener and drops everything still queued.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

    // Queues `event` for each listener registered now.
    void post(std::function<void(TrtcCloudListener&)> event);

private:
    std::vector<TrtcCloudListener*> m_listeners;
    bool m_shutDown = false;
};

}  // namespace taliro
