/*
 * Creates a WAV file, appends sample bytes and completes the header at the end. open() comes first
 * and stores a header with zero sizes, write() adds up the bytes in m_dataBytes, and finish()
 * turns that count into the final sizes. discard() removes the file instead.
 */
#include "wav_file_writer.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace taliro::voice {

namespace {

constexpr int kHeaderBytes = 44;
constexpr int kBitsPerSample = 16;

void put32(char* out, quint32 value)
{
    qToLittleEndian(value, out);
}
void put16(char* out, quint16 value)
{
    qToLittleEndian(value, out);
}

std::array<char, kHeaderBytes> header(int sampleRate, int channels, quint32 dataBytes)
{
    std::array<char, kHeaderBytes> h{};
    const int blockAlign = channels * kBitsPerSample / 8;
    std::copy_n("RIFF", 4, h.data());
    // The RIFF size leaves out the first eight bytes: a second of 16 kHz mono is 32000 data bytes,
    // so 32036 here.
    put32(h.data() + 4, dataBytes + kHeaderBytes - 8);
    std::copy_n("WAVE", 4, h.data() + 8);
    std::copy_n("fmt ", 4, h.data() + 12);
    put32(h.data() + 16, 16);  // size of the format chunk
    put16(h.data() + 20, 1);  // PCM
    put16(h.data() + 22, quint16(channels));
    put32(h.data() + 24, quint32(sampleRate));
    put32(h.data() + 28, quint32(sampleRate * blockAlign));
    put16(h.data() + 32, quint16(blockAlign));
    put16(h.data() + 34, kBitsPerSample);
    std::copy_n("data", 4, h.data() + 36);
    put32(h.data() + 40, dataBytes);
    return h;
}

}  // namespace

WavFileWriter::WavFileWriter(QString path, int sampleRate, int channels)
    : m_path(std::move(path)), m_sampleRate(sampleRate), m_channels(channels)
{ }

bool WavFileWriter::open()
{
    // The client removed any file of this name before it started the recorder: whatever is
    // there now (a link above all) is not written through.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // O_EXCL succeeded, so the file is this writer's own and discard() may delete it.
    m_created = true;
    // On success m_file owns the descriptor and closes it; on failure it is closed here.
    if (!m_file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const auto h = header(m_sampleRate, m_channels, 0);
    return m_file.write(h.data(), h.size()) == qint64(h.size());
}

bool WavFileWriter::write(const char* data, qint64 size)
{
    if (size <= 0)
        return true;
    if (m_file.write(data, size) != size)
        return false;
    m_dataBytes += size;
    return true;
}

bool WavFileWriter::finish()
{
    // A sample is never split: an odd byte left by a short read is dropped.
    const qint64 frameBytes = qint64(m_channels) * kBitsPerSample / 8;
    // A stereo frame takes 4 bytes, so 10 bytes are cut to 8.
    const qint64 whole = m_dataBytes - m_dataBytes % frameBytes;
    if (whole != m_dataBytes && !m_file.resize(kHeaderBytes + whole))
        return false;
    m_dataBytes = whole;
    // The cap keeps the RIFF size, 36 more than the data size, from wrapping in 32 bits.
    const auto h = header(m_sampleRate, m_channels,
                          quint32(std::min<qint64>(m_dataBytes, 0xFFFFFFFFLL - kHeaderBytes)));
    if (!m_file.seek(0) || m_file.write(h.data(), h.size()) != qint64(h.size()))
        return false;
    // close() returns no result, so a failure to write out buffered bytes is caught by flush().
    const bool flushed = m_file.flush();
    m_file.close();
    return flushed;
}

void WavFileWriter::discard()
{
    m_file.close();
    // Clearing the flag makes a second call unlink nothing; a file that made open() fail is left
    // alone.
    if (std::exchange(m_created, false))
        ::unlink(QFile::encodeName(m_path).constData());
}

}  // namespace taliro::voice
