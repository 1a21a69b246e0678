#pragma once

#include "fake_external_opener.h"
#include "ui/toast.h"

#include <QStringList>

namespace taliro::testing {

class RecordingToastHost : public ui::ToastHost
{
public:
    void showToast(const QString& text) override { toasts.append(text); }
    QStringList toasts;
};

}  // namespace taliro::testing
