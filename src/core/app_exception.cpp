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

QString failureText(std::exception_ptr error, const QString& unknown)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return unknown;
    }
}

}  // namespace taliro
