#pragma once

// Measures the painted cards of the operations page share.

namespace taliro::subject_planning::operations_cards {

inline constexpr int kPadding = 16;
inline constexpr int kAvatar = 40;
inline constexpr int kLine = 21;

}  // namespace taliro::subject_planning::operations_cards
