#pragma once

// A date-time picker for tests: records the options of each pick and answers with a set value
// (or cancels).

#include "ui/date_time_picker.h"

#include <optional>
#include <vector>

namespace taliro::testing {

class FakeDateTimePicker : public ui::DateTimePicker
{
public:
    void pick(QWidget*, ui::DateTimePickOptions options,
              std::function<void(std::optional<QDateTime>)> done) override
    {
        picks.push_back(options);
        done(answer);
    }
    std::optional<QDateTime> answer;
    std::vector<ui::DateTimePickOptions> picks;
};

}  // namespace taliro::testing
