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
    explicit TextException(QString message) : m_message(std::move(message)) { }
    QString message() const override { return m_message; }

private:
    QString m_message;
};

// An action was asked for in a state that does not allow it. Its text is "Bad state: " and the
// reason.
class StateError : public AppException
{
public:
    explicit StateError(QString reason) : m_reason(std::move(reason)) { }
    QString reason() const { return m_reason; }
    QString message() const override { return QStringLiteral("Bad state: ") + m_reason; }

private:
    QString m_reason;
};

// A caller passed a value a function cannot work with: the argument's name, why, and the value.
class InvalidArgumentError : public AppException
{
public:
    InvalidArgumentError(QString name, QString reason, QString value)
        : m_name(std::move(name)), m_reason(std::move(reason)), m_value(std::move(value))
    { }
    QString name() const { return m_name; }
    QString reason() const { return m_reason; }
    QString value() const { return m_value; }
    // "Invalid argument (name): reason: \"value\""
    QString message() const override;

private:
    QString m_name;
    QString m_reason;
    QString m_value;
};

// How a failure's text is worded for display.
enum class FailureWording {
    message,  // the text as it stands: message() of the client's own failures, what() of others
    readable,  // the plain words the chat, meetings and task tools show: trimmed, a leading
               // "Exception: " of other exceptions dropped, a model's refusal of audio as the
               // hint of friendlyClientError, cut to 180 characters
};

// The one display text of a caught failure: message() of the client's own failures, what() of
// any other exception, `unknown` for anything else, each worded as `wording` asks. No failure
// (a null pointer) has no text.
QString failureText(std::exception_ptr error, FailureWording wording = FailureWording::message,
                    const QString& unknown = QStringLiteral("未知错误"));

// Maps audio-model failures to a hint; cuts texts longer than 180 characters (code points) to
// their first 180 and "...".
QString friendlyClientError(const QString& text);

}  // namespace taliro
