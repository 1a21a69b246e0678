#pragma once

// What the root holds for its pages: the shared document, the operations bound to the one client,
// the root's refresh, the one authenticated fetcher for files and pictures, the factory of the
// AI service, the desktop's file dialog and default handler, and the factories of the voice
// recorder and the audio player. Built once by the module page switch (makePageContext, then
// the desktop parts from the platform's implementations); only the document changes from one
// feed to the next. No page sees the context: each row of the page table makes its page's
// inputs from it. Pages never see the session cookie, build a service or reach a platform
// implementation themselves. Cheap to copy: everything but the document is shared.

#include "core/ai/ai_service_factory.h"
#include "core/api/page_operations.h"
#include "core/json/json.h"
#include "core/ports/audio_clip_player.h"
#include "core/ports/voice_recorder.h"

#include <functional>
#include <memory>

namespace taliro {

class ApiClient;
class AttachmentPicker;
class AuthenticatedFetcher;
class ExternalOpener;

struct PageContext
{
    WorkspaceDocument document;
    PageOperations ops;
    RefreshOp refresh;
    std::shared_ptr<AuthenticatedFetcher> fetcher;
    AiServiceFactory aiService;
    // The file dialog pages attach files with.
    std::shared_ptr<AttachmentPicker> picker;
    // Hands downloaded files to the desktop's default handler.
    std::shared_ptr<ExternalOpener> opener;
    // The microphone recorder and the clip player of voice messages.
    VoiceRecorderFactory voiceRecorder;
    AudioClipPlayerFactory audioPlayer;
};

// The context of `api`: its operations, a fetcher reading its address and cookie at each call,
// and KestrovaAiService made with its address and cookie at each call of the factory
// (KestrovaAiService::factoryOf). The
// document starts empty; the picker and the opener are the caller's to set.
PageContext makePageContext(ApiClient* api, RefreshOp refresh);

}  // namespace taliro
