/*
 * Records one clip into a 16-bit WAV file and ends the event loop with an exit code. Samples come
 * from the audio device's readyRead signal or from a timer that computes a sine wave, and both go
 * through writeSamples() to the writer, while a second timer looks for a reason to stop. The
 * endings are save(), discard() and fail(); m_done marks that one has taken hold, and slots firing
 * later return on it. start() must run inside the event loop, because QCoreApplication::exit()
 * does nothing before exec().
 */
#include "recording_session.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <unistd.h>

namespace taliro::voice {

namespace {

constexpr int kPollMs = 100;
constexpr int kToneRate = 16000;
constexpr double kToneHz = 440.0;

// A signal handler may write this type; the ending itself is left to poll(), which runs in the
// event loop, where Qt calls are allowed.
volatile std::sig_atomic_t g_terminate = 0;

void printError(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// The recorder asks for 16 kHz mono 16-bit; a device that cannot give that records in its own
// rate and channel count, converted to 16-bit samples here.
QAudioFormat chooseFormat(const QAudioDevice& device)
{
    QAudioFormat wanted;
    wanted.setSampleRate(kToneRate);
    wanted.setChannelCount(1);
    wanted.setSampleFormat(QAudioFormat::Int16);
    if (device.isFormatSupported(wanted))
        return wanted;
    QAudioFormat preferred = device.preferredFormat();
    QAudioFormat int16 = preferred;
    int16.setSampleFormat(QAudioFormat::Int16);
    return device.isFormatSupported(int16) ? int16 : preferred;
}

// Scales one sample to signed 16 bits. memcpy is used because the buffer need not be aligned for
// the wider types.
qint16 toInt16(const char* sample, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit silence is 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
        return qint16((int(quint8(*sample)) - 128) << 8);
    case QAudioFormat::Int32: {
        qint32 value;
        std::memcpy(&value, sample, sizeof value);
        return qint16(value >> 16);
    }
    case QAudioFormat::Float: {
        float value;
        std::memcpy(&value, sample, sizeof value);
        // Clamped first, since a sample beyond 1.0 would overflow 16 bits: 0.5 becomes 16384, 1.5
        // becomes 32767.
        return qint16(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    }
    default: {
        qint16 value;
        std::memcpy(&value, sample, sizeof value);
        return value;
    }
    }
}

}  // namespace

void requestTermination()
{
    g_terminate = 1;
}

RecordingSession::RecordingSession(SessionOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &RecordingSession::poll);
    m_toneTimer.setInterval(20);
    connect(&m_toneTimer, &QTimer::timeout, this, &RecordingSession::writeTone);
}

RecordingSession::~RecordingSession() = default;

void RecordingSession::start()
{
    int rate = kToneRate;
    int channels = 1;
    QAudioDevice device;
    if (!m_options.toneSource) {
        if (!m_options.noDevice)
            device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            fail(QStringLiteral("没有检测到麦克风"));
            return;
        }
        m_format = chooseFormat(device);
        rate = m_format.sampleRate();
        channels = m_format.channelCount();
        if (rate <= 0 || channels <= 0 || m_format.sampleFormat() == QAudioFormat::Unknown) {
            fail(QStringLiteral("麦克风的录音格式无法使用"));
            return;
        }
    }

    m_writer = std::make_unique<WavFileWriter>(m_options.wavPath, rate, channels);
    if (!m_writer->open()) {
        // Copied before the writer is destroyed; with m_writer null, fail() has nothing to
        // discard.
        const QString reason = m_writer->errorString();
        m_writer.reset();
        fail(QStringLiteral("无法写入录音文件：") + reason);
        return;
    }

    m_clock.start();
    if (m_options.toneSource) {
        m_toneTimer.start();
    } else {
        m_source = std::make_unique<QAudioSource>(device, m_format);
        // Connected before start(), so an error reported while the device opens is not missed. If
        // that already called fail(), the call below returns on m_done.
        connect(m_source.get(), &QAudioSource::stateChanged, this,
                &RecordingSession::audioStateChanged);
        m_input = m_source->start();
        if (!m_input || m_source->error() != QAudio::NoError) {
            fail(QStringLiteral("无法打开麦克风"));
            return;
        }
        connect(m_input, &QIODevice::readyRead, this, &RecordingSession::readMicrophone);
    }
    m_poll.start();
}

void RecordingSession::poll()
{
    if (m_done)
        return;
    // Checked before the stop file, so a recording whose client is gone is dropped even if a stop
    // file asks to save it.
    if (g_terminate || parentGone()) {
        // Nobody is left to send the recording.
        discard();
        return;
    }
    if (QFile::exists(m_options.stopPath)) {
        QFile stop(m_options.stopPath);
        QByteArray action;
        if (stop.open(QIODevice::ReadOnly))
            action = stop.readLine().trimmed().toLower();
        stop.close();
        QFile::remove(m_options.stopPath);
        // Only this word discards, after trimming and lowercasing; an empty or unreadable stop
        // file saves.
        if (action == "cancel")
            discard();
        else
            save();
        return;
    }
    if (m_clock.elapsed() >= m_options.limitMs)
        save();
}

bool RecordingSession::parentGone() const
{
    // A process whose parent dies is handed to another, so getppid() changes. A parentPid of 0
    // turns the check off.
    return m_options.parentPid > 0 && qint64(::getppid()) != m_options.parentPid;
}

void RecordingSession::readMicrophone()
{
    if (m_done || !m_input)
        return;
    const QByteArray bytes = m_input->readAll();
    writeSamples(bytes.constData(), bytes.size());
}

void RecordingSession::writeTone()
{
    if (m_done)
        return;
    // As many frames as real time asks for, so the tone lasts as long as the recording.
    const qint64 due = m_clock.elapsed() * kToneRate / 1000;
    if (due <= m_toneFrames)
        return;
    // Two bytes per frame: 20 ms after the start 320 frames are due, so the block is 640 bytes,
    // and a late tick makes a larger one. The phase follows from the absolute frame number, so
    // blocks join without a jump.
    QByteArray block(int((due - m_toneFrames) * 2), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(block.data());
    for (qint64 frame = m_toneFrames; frame < due; ++frame)
        *out++ = qint16(std::lround(0.3 * 32767.0
                                    * std::sin(2.0 * M_PI * kToneHz * double(frame) / kToneRate)));
    m_toneFrames = due;
    writeSamples(block.constData(), block.size());
}

void RecordingSession::writeSamples(const char* data, qint64 size)
{
    const QAudioFormat::SampleFormat format
        = m_options.toneSource ? QAudioFormat::Int16 : m_format.sampleFormat();
    bool ok = false;
    if (format == QAudioFormat::Int16) {
        ok = m_writer->write(data, size);
    } else {
        // start() refused an Unknown format, so width is not zero. 4096 bytes of Float become 1024
        // samples, or 2048 bytes.
        const int width = m_format.bytesPerSample();
        const qint64 count = size / width;
        m_converted.resize(count * 2);
        auto* out = reinterpret_cast<qint16*>(m_converted.data());
        for (qint64 i = 0; i < count; ++i)
            out[i] = toInt16(data + i * width, format);
        ok = m_writer->write(m_converted.constData(), m_converted.size());
    }
    if (!ok)
        fail(QStringLiteral("无法写入录音文件：") + m_writer->errorString());
}

void RecordingSession::audioStateChanged()
{
    if (m_done || !m_source)
        return;
    const QAudio::Error error = m_source->error();
    if (error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError)
        fail(QStringLiteral("麦克风录音中断"));
}

// Only save() can call this with m_done still false, so only then are the device's remaining
// samples read. If writing them fails, fail() re-enters here with m_done set and does not read
// again.
void RecordingSession::stopSource()
{
    m_poll.stop();
    m_toneTimer.stop();
    if (m_source) {
        m_source->disconnect(this);
        // What the device still holds belongs to the recording.
        if (m_input && !m_done)
            readMicrophone();
        m_source->stop();
    }
}

void RecordingSession::save()
{
    if (m_options.toneSource)
        writeTone();
    stopSource();
    if (m_done)  // the last samples could not be written: fail() has ended the recording
        return;
    // Set only after the last samples are in, since readMicrophone() and writeTone() do nothing
    // once it is true.
    m_done = true;
    if (!m_writer->finish()) {
        printError(QStringLiteral("录音文件保存失败：") + m_writer->errorString());
        QCoreApplication::exit(1);
        return;
    }
    QCoreApplication::exit(0);
}

// m_writer is not null here, because m_poll starts only after the file was opened.
void RecordingSession::discard()
{
    m_done = true;
    stopSource();
    m_writer->discard();
    QCoreApplication::exit(0);
}

void RecordingSession::fail(const QString& text)
{
    // Only the first error counts: later calls print nothing and leave the exit code alone.
    if (m_done)
        return;
    m_done = true;
    stopSource();
    if (m_writer)
        m_writer->discard();
    printError(text);
    QCoreApplication::exit(1);
}

}  // namespace taliro::voice
