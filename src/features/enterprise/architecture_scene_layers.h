#pragma once

namespace taliro::enterprise {

// Stacking of the free canvas, bottom to top.
namespace layer {
inline constexpr double kDepartments = 1;
inline constexpr double kResizeHandles = 2;
inline constexpr double kFitButtons = 3;
inline constexpr double kGhostDepartments = 4;
inline constexpr double kChannels = 5;
inline constexpr double kBadges = 6;
inline constexpr double kCards = 7;
inline constexpr double kGhostChannels = 7.5;
inline constexpr double kGhostCards = 8;
}  // namespace layer

}  // namespace taliro::enterprise
