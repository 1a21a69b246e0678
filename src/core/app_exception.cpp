/*
 * Turns failures into display text and back into standard C++ form. failureText() rethrows the
 * stored exception to learn its type, takes message() or what() from it, and sends the text
 * through friendlyClientError() only for the readable wording.
 */
#include "core/app_exception.h"

#include "core/text/text_cut.h"

namespace taliro {

const char* AppException::what() const noexcept
{
    try {
        // The returned pointer points into m_what, so it holds only until the next what() call on
        // this object or its end.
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

QString failureText(std::exception_ptr error, FailureWording wording, const QString& unknown)
{
    if (!error)
        return {};
    const bool readable = wording == FailureWording::readable;
    try {
        std::rethrow_exception(error);
    } catch (const AppException& failure) {
        // This handler has to stand before the one for std::exception, its base, which would
        // otherwise catch these failures too.
        return readable ? friendlyClientError(failure.message()) : failure.message();
    } catch (const std::exception& failure) {
        QString text = QString::fromUtf8(failure.what());
        if (!readable)
            return text;
        static const QString kPrefix = QStringLiteral("Exception: ");
        if (text.startsWith(kPrefix))
            text = text.mid(kPrefix.size());
        return friendlyClientError(text);
    } catch (...) {
        return readable ? friendlyClientError(unknown) : unknown;
    }
}

QString friendlyClientError(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    for (const char* marker :
         {"input_audio", "audio input is not supported", "audio_url", "file_url"}) {
        if (lower.contains(QLatin1String(marker))) {
            return QStringLiteral("语音转文字不可用：当前模型不支持音频识别，请在Taliro总后台配置专"
                                  "用 ASR 或支持音频输入的豆包模型。");
        }
    }
    return cutText(trimmed, 180, u"...");
}

}  // namespace taliro
