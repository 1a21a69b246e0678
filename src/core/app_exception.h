#pragma once

#include <QString>

#include <exception>
#include <string>

namespace taliro {

// Base of every failure the client raises itself. Its message is the display text; what()
// gives the same text in UTF-8 for logs and for std::exception handlers.
class AppException : public std::exception
{
public:
    virtual QString message() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string m_what;
};

// A failure that is nothing but its text (the usual case).
class TextException : public AppException
{
public:
    explicit TextException(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }

private:
    QString m_message;
};

}  // namespace taliro
