#include "core/app_exception.h"

namespace taliro {

const char* AppException::what() const noexcept
{
    try {
        m_what = message().toStdString();
    } catch (...) {
        return "AppException";
    }
    return m_what.c_str();
}

}  // namespace taliro
