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

QString InvalidArgumentError::message() const
{
    return QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(m_name, m_reason, m_value);
}

}  // namespace taliro
