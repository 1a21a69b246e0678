#pragma once

// An ExternalOpener that opens nothing: it records every target and answers `answer`.

#include "core/ports/external_opener.h"

#include <QStringList>

namespace taliro::testing {

class RecordingOpener : public ExternalOpener
{
public:
    bool open(const QString& target) override
    {
        opened.append(target);
        return answer;
    }
    QStringList opened;
    bool answer = true;
};

}  // namespace taliro::testing
