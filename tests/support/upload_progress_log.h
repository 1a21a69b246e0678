#pragma once

// Every percentage an UploadProgress reports, in order, and whether they climb as an upload's
// should: never back, through the middle, ending at 100.

#include "core/net/upload_progress.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <algorithm>

namespace taliro::testing {

class UploadProgressLog : public QObject
{
public:
    explicit UploadProgressLog(UploadProgress* progress) : QObject(progress)
    {
        connect(progress, &UploadProgress::changed, this,
                [this, progress] { percents << progress->percent(); });
    }

    bool climbsToHundred() const
    {
        return !percents.isEmpty() && std::is_sorted(percents.begin(), percents.end())
            && percents.last() == 100 && std::any_of(percents.begin(), percents.end(), [](int p) {
                   return p > 0 && p < 100;
               });
    }
    QString text() const
    {
        QStringList out;
        for (const int p : percents)
            out << QString::number(p);
        return out.join(u',');
    }

    QList<int> percents;
};

}  // namespace taliro::testing
