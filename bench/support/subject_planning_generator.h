#pragma once

// Generated workspace documents with many student plans, for the subject-planning benchmarks.

#include <string>

namespace taliro::bench {

// "plans" with `plans` entries in total holding `lessons` upcoming lessons and `orders` payment
// orders between them (spread evenly), plus subjects, teachers, feedbacks and risk items.
std::string generateSubjectPlanningJson(int plans, int lessons, int orders);

// The same document with `trainingRecords` training records (every stage and state) and
// `announcements` announcements in "globalAnnouncements" (published, drafts, retracted), for the
// report, training and announcement pages.
std::string generateTutoringRecordsJson(int plans, int lessons, int orders, int trainingRecords,
                                        int announcements);

}  // namespace taliro::bench
