#pragma once

// The message list as the chat's logic sees it. The chat page's list implements it; tests use a
// fake.

#include <chrono>

namespace taliro {

class ChatScrollPort
{
public:
    // How close to the end (in logical pixels) still counts as "at the latest message".
    static constexpr double kAtEndTolerance = 90.0;
    static constexpr std::chrono::milliseconds kScrollAnimation{260};

    virtual ~ChatScrollPort() = default;

    // The list is shown and has a scroll position.
    virtual bool isAttached() const = 0;
    // Maximum scroll extent minus the current offset.
    virtual double distanceToEnd() const = 0;
    // Animates to the end (ease-out cubic) in `duration`.
    virtual void animateToEnd(std::chrono::milliseconds duration) = 0;
    // Jumps to the end at once (the newest message in view); a list at its end stays there while
    // its rows arrive and are measured.
    virtual void jumpToEnd() = 0;
    // Brings row `row` of the message list into view (ease-out cubic) in `duration`.
    virtual void bringRowIntoView(int row, std::chrono::milliseconds duration) = 0;
};

}  // namespace taliro
