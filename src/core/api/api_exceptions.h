#pragma once

#include "core/app_exception.h"

namespace taliro {

// A failed request: the server's "error"/"message" text, or "请求失败：HTTP " + status.
class ApiRequestException : public AppException
{
public:
    explicit ApiRequestException(QString message) : m_message(std::move(message)) { }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

// The server answered with something that is not JSON (typically an HTML error page).
class ApiResponseFormatException : public AppException
{
public:
    ApiResponseFormatException(QString path, int statusCode, QString bodyPreview)
        : m_path(std::move(path)), m_statusCode(statusCode), m_bodyPreview(std::move(bodyPreview))
    { }
    QString path() const { return m_path; }
    int statusCode() const { return m_statusCode; }
    QString bodyPreview() const { return m_bodyPreview; }
    QString message() const override;

private:
    QString m_path;
    int m_statusCode;
    QString m_bodyPreview;
};

// The request never got an HTTP answer (refused, unreachable, TLS, aborted).
class NetworkException : public AppException
{
public:
    explicit NetworkException(QString message) : m_message(std::move(message)) { }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

// The answer's bytes are not valid UTF-8.
class Utf8DecodeException : public AppException
{
public:
    Utf8DecodeException() = default;
    QString message() const override;
};

}  // namespace taliro
