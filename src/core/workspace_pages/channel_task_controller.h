#pragma once

// The writes of the tasks page: an action of an architecture-channel task advances the channel
// run on the server (POST "/api/architecture-channel-runs/<run id>/actions"), then the root
// refreshes. Busy from the action until the refresh after it ends; one action at a time.

#include "core/api/page_writer.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace taliro::workspace_pages {

class ChannelTaskController : public QObject
{
    Q_OBJECT
public:
    explicit ChannelTaskController(QObject* parent = nullptr);

    void setInputs(PostOp post, RefreshOp refresh);
    bool isBusy() const { return m_writer.isBusy(); }

    // Sends `action` of `task` as the task was when its dialog opened; nothing while busy.
    QCoro::Task<void> runAction(JsonObject task, QString action);

Q_SIGNALS:
    void busyChanged(bool busy);
    // The server took the action (the root's refresh follows).
    void actionSent();
    // Why an action was not taken.
    void failed(const QString& text);

private:
    PageWriter m_writer;
    bool m_hasPost = false;
};

}  // namespace taliro::workspace_pages
