#pragma once

// What the root hands the chat on every change: the operations of the client, the fetcher of
// attachments, the file dialog, the makers of the voice recorder and the clip player, the brand,
// the signed-in user, the workspace document and the root's callbacks. Cheap to copy (the
// document, the fetcher and the dialog are shared).

#include "core/api/page_operations.h"
#include "core/brand/app_brand.h"
#include "core/json/json.h"
#include "core/ports/audio_clip_player.h"
#include "core/ports/voice_recorder.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace taliro {

class AttachmentPicker;
class AuthenticatedFetcher;
class ExternalOpener;

struct ChatWorkspaceInputs
{
    // Bound to the client: the cookie and address in force at each call are used.
    PageOperations ops;
    // Opens attachments and voice clips with the session in force at each download.
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    // The files sent into a conversation.
    std::shared_ptr<AttachmentPicker> picker;
    // Hands downloaded attachments to the desktop's default handler.
    std::shared_ptr<ExternalOpener> opener;
    // Made when first needed: the microphone recorder (unless the controller was handed one)
    // and a player per voice clip.
    VoiceRecorderFactory voiceRecorder;
    AudioClipPlayerFactory audioPlayer;
    AppBrand brand;
    JsonObject user;  // "id", "tenantId", "role", "name", "account", "favorites"
    WorkspaceDocument workspace;  // the chat's sections of the normalised bootstrap document
    bool loading = false;  // a refresh of the root is under way
    std::optional<QString> error;  // the root's last refresh error
    int revision = 0;  // raised by the root on live chat-message events
    // Raised by every document the root fetched (sign-in, refresh, resync, a live event's
    // refetch), also when the chat's sections came back the same.
    quint64 refetches = 0;
    RefreshOp refresh;
    // The root's refresh giving the document it kept (null when there is none) and failing
    // with the fetch's failure: the chat's reload asks the root for every fresh document.
    std::function<QCoro::Task<WorkspaceDocument>()> refetchWorkspace;
    // Hands sections the chat changed (a list with a message just stored, the user's favourites)
    // to the root, which puts them into its document and passes it to every page.
    std::function<void(SectionedDocument)> onWorkspaceChanged;
    // Replaces "favorites" in the root's user map (the document change that follows rebuilds).
    std::function<void(JsonArray)> onFavoritesChanged;
    // Opens the delivery view of a plan; empty while that view is not available to the user.
    std::function<void(QString)> onOpenDelivery;
};

}  // namespace taliro
