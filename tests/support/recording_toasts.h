#pragma once

// The toast host of a test: it keeps every text a page shows, in order. A screenshot program
// that wants the texts in its log as well passes Echo::Yes.

#include "ui/toast.h"

#include <QStringList>
#include <QtGlobal>

namespace taliro::testing {

class RecordingToasts final : public ui::ToastHost
{
public:
    enum class Echo { No, Yes };

    explicit RecordingToasts(Echo echo = Echo::No) : m_echo(echo) { }

    void showToast(const QString& text) override
    {
        texts.append(text);
        if (m_echo == Echo::Yes)
            qInfo("toast: %s", qPrintable(text));
    }

    QStringList texts;

private:
    Echo m_echo;
};

}  // namespace taliro::testing
