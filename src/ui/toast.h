#pragma once

// How pages show a short message: the shell owns the one 4-second snack bar and hands pages
// this interface.

#include <QString>

namespace taliro::ui {

class ToastHost
{
public:
    virtual ~ToastHost() = default;
    virtual void showToast(const QString& text) = 0;
};

}  // namespace taliro::ui
