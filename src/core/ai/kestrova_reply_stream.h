#pragma once

#include "core/ai/ai_reply_stream.h"
#include "core/json/json.h"

#include <QPointer>

#include <memory>

class QNetworkReply;

namespace taliro {

class KestrovaAiService;

// The reply stream of the gateway: POST "/v1/conversations/{id}/messages:stream" and its
// event-stream answer, read as it arrives. It keeps its service alive while it exists.
class KestrovaReplyStream final : public AiReplyStream
{
    Q_OBJECT
public:
    KestrovaReplyStream(std::shared_ptr<KestrovaAiService> service, QString conversationId,
                        JsonObject body, QObject* parent = nullptr);
    ~KestrovaReplyStream() override;

protected:
    void begin() override;
    void halt() override;

private:
    QCoro::Task<void> run();
    void releaseReply();

    std::shared_ptr<KestrovaAiService> m_service;
    QString m_conversationId;
    JsonObject m_body;
    QPointer<QNetworkReply> m_reply;
};

}  // namespace taliro
