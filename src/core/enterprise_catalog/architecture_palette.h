#pragma once

// The colours the architecture document stores for its departments and channels: one table each,
// shared by the canvas's own creation, the AI architect's plan executor and the channel painter's
// fallbacks.

#include <QtGlobal>

#include <cstddef>
#include <iterator>

namespace taliro::architecture_palette {

// Department areas, offered in this order.
inline constexpr const char* kDepartments[]
    = {"#2563EB", "#7C3AED", "#059669", "#EA580C", "#0891B2"};
inline constexpr std::size_t kDepartmentCount = std::size(kDepartments);

// Channels, offered in this order to successive channels between two positions.
inline constexpr const char* kChannels[]
    = {"#52DDFF", "#7488FF", "#3FE2A7", "#FFB45F", "#B77CFF", "#FF6B8A", "#6EE7B7", "#FACC15",
       "#38BDF8", "#FB7185", "#A3E635", "#E879F9", "#2DD4BF", "#F97316", "#818CF8", "#F472B6"};
inline constexpr std::size_t kChannelCount = std::size(kChannels);

// The colour of each kind of channel, from the table above.
inline constexpr const char* kDataChannel = kChannels[0];
inline constexpr const char* kManagementChannel = kChannels[1];
inline constexpr const char* kCollaborationChannel = kChannels[2];  // and any other kind
inline constexpr const char* kApprovalChannel = kChannels[3];
inline constexpr const char* kServiceChannel = kChannels[4];

// The short cycle a plan gives the channels it creates. It is its own list, not the channels'
// table above: the plan format fixes these six values, close to but not the same as the table's.
inline constexpr const char* kPlanChannels[]
    = {"#52DDFF", "#7488FF", "#39E6A6", "#FFB347", "#FF6B9F", "#B27CFF"};
inline constexpr std::size_t kPlanChannelCount = std::size(kPlanChannels);

// "#RRGGBB" as opaque ARGB.
constexpr quint32 argb(const char* hex)
{
    quint32 value = 0;
    for (int i = 1; i <= 6; ++i) {
        const char c = hex[i];
        value = value * 16
            + quint32(c >= '0' && c <= '9'       ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : c - 'a' + 10);
    }
    return 0xFF000000u | value;
}

}  // namespace taliro::architecture_palette
