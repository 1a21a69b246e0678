/*
 * Turns stream, scene and role values into fixed text spelled like the enumerators.
 */
#include "core/ports/trtc_cloud.h"

namespace taliro {

QString trtcStreamName(TrtcVideoStreamType stream)
{
    switch (stream) {
    case TrtcVideoStreamType::big:
        return QStringLiteral("big");
    case TrtcVideoStreamType::small:
        return QStringLiteral("small");
    case TrtcVideoStreamType::sub:
        return QStringLiteral("sub");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the
    // result is then a null QString.
    return {};
}

QString trtcSceneName(TrtcAppScene scene)
{
    switch (scene) {
    case TrtcAppScene::videoCall:
        return QStringLiteral("videoCall");
    case TrtcAppScene::live:
        return QStringLiteral("live");
    case TrtcAppScene::audioCall:
        return QStringLiteral("audioCall");
    case TrtcAppScene::voiceChatRoom:
        return QStringLiteral("voiceChatRoom");
    }
    return {};
}

QString trtcRoleName(TrtcRoleType role)
{
    // There is no empty fallback here: whatever is not anchor reads as audience.
    return role == TrtcRoleType::anchor ? QStringLiteral("anchor") : QStringLiteral("audience");
}

}  // namespace taliro
