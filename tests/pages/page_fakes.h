#pragma once

#include "platform/external_opener.h"
#include "ui/toast.h"

#include <QStringList>

namespace taliro::testing {

class RecordingToastHost : public ui::ToastHost
{
public:
    void showToast(const QString& text) override { toasts.append(text); }
    QStringList toasts;
};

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
