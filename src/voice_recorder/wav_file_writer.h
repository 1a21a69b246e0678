#pragma once

// A 16-bit PCM WAV file written as the samples arrive: a 44-byte header with empty sizes first,
// the samples after it, and the RIFF and data sizes filled in when the file is finished.

#include <QFile>
#include <QString>

namespace taliro::voice {

class WavFileWriter
{
public:
    WavFileWriter(QString path, int sampleRate, int channels);

    // Creates the file (a new one, 0600, never through a link planted at the path) and writes
    // the header. False with errorString() set on failure.
    bool open();
    // Appends little-endian 16-bit samples (interleaved when there are several channels).
    bool write(const char* data, qint64 size);
    // Fills in the sizes and closes the file.
    bool finish();
    // Closes and deletes the file.
    void discard();

    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QString m_path;
    QString m_error;
    QFile m_file;
    int m_sampleRate;
    int m_channels;
    qint64 m_dataBytes = 0;
    bool m_created = false;
};

}  // namespace taliro::voice
