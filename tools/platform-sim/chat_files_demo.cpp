/*
 * Builds the sample attachments of one chat group and stores files that are sent to the simulator.
 * Messages go into the document and the bytes behind them into a map from download path to
 * DemoFile; the two are tied together by the message id at the end of the path. The PNG, PDF and
 * WAV contents are assembled byte by byte, so no asset files are needed. chatMaterialsContext
 * lists entries whose ids match two further paths registered by addChatFileDemoData.
 * keepSentChatFile uses the same path scheme and limits what it stores, oldest out first.
 */
#include "chat_files_demo.h"

#include "core/attachments/file_types.h"
#include "core/json/lenient.h"

#include <QtEndian>

#include <array>
#include <cmath>

namespace taliro::platformsim {

namespace {

// The sample messages here all go to this group, and it is the one group for which
// chatMaterialsContext returns entries.
constexpr const char* kGroup = "g-1002";
// Both limits cover just the paths recorded by keepSentChatFile. The built-in sample files are not
// in that queue and are never dropped by it.
constexpr std::size_t kMaxKeptFiles = 40;
constexpr qint64 kMaxKeptBytes = 80LL * 1024 * 1024;

// Returns a reference into the document, so entries added to it land there. A missing or non-array
// value is replaced by an empty array first.
JsonArray& arrayIn(JsonObject& document, const char* key)
{
    JsonValue& value = document[key];
    if (!value.is_array())
        value = JsonArray();
    return value.as_array();
}

// The explicit offset is needed because Qt's ISO text of a plain local time leaves it out.
QString isoAt(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

// The common part of a sample message. Callers add their file or payment keys to the result and
// overwrite "kind" where it is not an ordinary message.
JsonObject message(const char* id, const char* userId, const char* by, const char* role,
                   const QString& text, const QDateTime& at)
{
    return JsonObject{{"id", id},
                      {"groupId", kGroup},
                      {"userId", userId},
                      {"by", by},
                      {"role", role},
                      {"kind", "message"},
                      {"text", fromQString(text)},
                      {"createdAt", fromQString(isoAt(at))},
                      {"at", fromQString(at.toString(QStringLiteral("HH:mm")))}};
}

// PNG stores its integers with the highest byte first, unlike WAV, whose header below is written
// lowest byte first.
void appendBigEndian(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// The CRC-32 that PNG puts after each chunk, computed one byte at a time through a lookup table.
// Starting from all ones and inverting at the end are both part of the definition; empty input
// gives 0.
quint32 crc32(const QByteArray& data)
{
    // Built on the first call and reused after that. Each entry is the result of pushing one byte
    // value through eight shift steps.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers type and data together. `type` must
// point to at least four characters, as exactly four are copied.
void pngChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian(out, quint32(data.size()));
    QByteArray typed(type, 4);
    typed += data;
    out += typed;
    appendBigEndian(out, crc32(typed));
}

// A 360 x 240 picture: a soft blue gradient with a grid, as a screenshot of a worksheet.
QByteArray demoPicture()
{
    constexpr int kWidth = 360;
    constexpr int kHeight = 240;
    QByteArray raw;
    // Each row is one filter byte plus three bytes per pixel: 1081 bytes times 240 rows makes
    // 259440 in all.
    raw.reserve((kWidth * 3 + 1) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // PNG expects this byte at the start of every row; without it the decoder would take the
        // first colour value for a filter type.
        raw.append(char(0));  // no filter
        for (int x = 0; x < kWidth; ++x) {
            // Lines fall on every 40th pixel, counting from 0 in both directions.
            const bool grid = x % 40 == 0 || y % 40 == 0;
            // A ring around the centre with a radius of about 60. Comparing squared distances
            // avoids a square root: values from 3361 to 3839 pass, which is a band from roughly 58
            // to 62 pixels.
            const bool mark
                = std::abs((x - 180) * (x - 180) + (y - 120) * (y - 120) - 60 * 60) < 240;
            // The ring wins over the grid and the grid over the background. At the far edges the
            // gradient ends at 180, 211 and 237, so the values stay within a byte.
            const int r = mark ? 220 : grid ? 148 : 219 - y / 6;
            const int g = mark ? 38 : grid ? 163 : 234 - y / 10;
            const int b = mark ? 38 : grid ? 184 : 254 - x / 20;
            raw.append(char(r));
            raw.append(char(g));
            raw.append(char(b));
        }
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, kWidth);
    appendBigEndian(header, kHeight);
    header.append(char(8));  // bit depth
    header.append(char(2));  // truecolour
    // Compression, filter and interlace method, all zero. They bring the header to the 13 bytes
    // that IHDR must have.
    header.append(3, char(0));
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", qCompress(raw, 9).mid(4));  // zlib stream without Qt's length prefix
    pngChunk(png, "IEND", QByteArray());
    return png;
}

// The title is put between parentheses unescaped, so it must contain no backslash or unbalanced
// parenthesis. Characters outside Latin-1 would be replaced, which is why callers pass English
// titles for files with Chinese names.
QByteArray demoPdf(const QString& title)
{
    const QByteArray text = title.toLatin1();
    QByteArray content = "BT /F1 20 Tf 72 720 Td (" + text + ") Tj ET";
    QByteArray pdf = "%PDF-1.4\n";
    std::array<qsizetype, 5> offsets{};
    // Notes where an object begins before writing it, because the cross-reference table needs the
    // byte offsets. Numbers must run from 1 to 5 to fit the array.
    const auto object = [&](int n, const QByteArray& body) {
        offsets[std::size_t(n - 1)] = pdf.size();
        pdf += QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
           "/Font << /F1 5 0 R >> >> >>");
    // The length covers the content alone, without the line breaks next to the stream keywords.
    object(4,
           "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content
               + "\nendstream");
    object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const qsizetype xref = pdf.size();
    // Entry 0 is the fixed head of the free list, which makes six entries for five objects. Each
    // entry must be exactly 20 bytes long, hence the padding and the space before the line break.
    // Object 1 follows the 9-byte first line, so its entry reads 0000000009 00000 n.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    return pdf;
}

// A file already stored under the path is replaced.
void addFile(QHash<QString, DemoFile>& files, const QString& path, const QByteArray& type,
             const QByteArray& bytes)
{
    files.insert(path, DemoFile{type, bytes});
}

}  // namespace

// Returns a 44-byte header followed by the samples. Three seconds give 48000 samples, 96000 bytes
// of sound and a file of 96044 bytes. For zero seconds the loop does not run, so there is no
// division by zero and just the header remains.
QByteArray demoVoiceWav(double seconds, double frequency)
{
    constexpr int kRate = 16000;
    const int samples = int(seconds * kRate);
    QByteArray pcm;
    pcm.resize(qsizetype(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / kRate;
        // A tone that swells and fades like a spoken phrase.
        const double envelope = 0.5 - 0.5 * std::cos(2 * M_PI * std::min(1.0, t / seconds));
        // A 3 Hz wobble scales the tone between 0.2 and 1. Together with the envelope the peak
        // stays at or below 9000, well inside the 16-bit range, so the conversion cannot overflow.
        const auto value = qint16(std::lround(9000 * envelope * std::sin(2 * M_PI * frequency * t)
                                              * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))));
        qToLittleEndian(value, pcm.data() + qsizetype(i) * 2);
    }
    QByteArray wav("RIFF");
    const auto le32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto le16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    // The RIFF size leaves out the first 8 bytes of the file, so it is the remaining 36 header
    // bytes plus the sound data.
    le32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    // Size of the format block: the six fields that follow take 2 + 2 + 4 + 4 + 2 + 2 bytes.
    le32(16);
    le16(1);  // PCM
    le16(1);  // mono
    le32(kRate);
    le32(kRate * 2);  // bytes per second
    le16(2);  // block align
    le16(16);  // bits per sample
    wav += "data";
    le32(quint32(pcm.size()));
    wav += pcm;
    return wav;
}

void addChatFileDemoData(JsonObject& document, QHash<QString, DemoFile>& files,
                         const QDateTime& now)
{
    JsonArray& list = arrayIn(document, "groupMessages");
    // Collected here and appended together at the end, so each message can be completed with its
    // own keys first.
    std::vector<JsonObject> added;

    JsonObject payment
        = message("gm-1002-pay-1", "u-1006", "赵雪", "planner",
                  QStringLiteral("课程收费：数学、物理 共 40 课时"), now.addSecs(-95 * 60));
    payment["kind"] = "payment_order";
    payment["planId"] = "plan-3002";
    // The shapes are uneven on purpose of the data itself: one subject is padded, one is empty,
    // and the amount is text while the lesson count is a number. Readers of these keys cannot
    // assume tidy values.
    payment["paymentSubjects"] = JsonArray{"数学", " 物理 ", ""};
    payment["paymentAmount"] = "12800.5";
    payment["paymentLessonCount"] = 40;
    payment["paymentMethodName"] = "对公转账";
    payment["paymentMerchantLabel"] = "塔里罗教育（上海）";
    payment["paymentStatus"] = "dispatcher_pending";
    added.push_back(payment);

    JsonObject pdf
        = message("gm-1002-file-pdf", "u-1007", "孙浩然", "teacher",
                  QStringLiteral("上传文件：期中质量分析报告.pdf"), now.addSecs(-80 * 60));
    pdf["fileOriginalName"] = "期中质量分析报告.pdf";
    pdf["fileStorageName"] = "gm-1002-file-pdf.pdf";
    pdf["fileMimeType"] = "application/pdf";
    // The path ends in the message id without an extension. "fileStorageName" does have one and is
    // not the key under which the bytes are found.
    addFile(files, QStringLiteral("/group-uploads/gm-1002-file-pdf"), "application/pdf",
            demoPdf(QStringLiteral("Midterm analysis")));
    added.push_back(pdf);

    JsonObject picture = message("gm-1002-file-png", "u-2002", "李明轩", "student",
                                 QStringLiteral("上传文件：错题截图.png"), now.addSecs(-70 * 60));
    picture["fileOriginalName"] = "错题截图.png";
    picture["fileStorageName"] = "gm-1002-file-png.png";
    picture["fileMimeType"] = "image/png";
    addFile(files, QStringLiteral("/group-uploads/gm-1002-file-png"), "image/png", demoPicture());
    added.push_back(picture);

    JsonObject sheet = message("gm-1002-file-csv", "u-1012", "何俊杰", "advisor",
                               QStringLiteral("上传文件：学情统计.csv"), now.addSecs(-60 * 60));
    sheet["fileOriginalName"] = "学情统计.csv";
    sheet["fileStorageName"] = "gm-1002-file-csv.csv";
    sheet["fileMimeType"] = "text/csv";
    // The literal is turned into UTF-8 bytes without a byte order mark.
    addFile(
        files, QStringLiteral("/group-uploads/gm-1002-file-csv"), "text/csv",
        QStringLiteral("周次,数学,物理,化学\n第1周,112,78,81\n第2周,118,82,85\n第3周,121,85,84\n")
            .toUtf8());
    added.push_back(sheet);

    JsonObject gone = message("gm-1002-file-old", "u-1007", "孙浩然", "teacher",
                              QStringLiteral("上传文件：旧版讲义.docx"), now.addSecs(-55 * 60));
    gone["fileOriginalName"] = "旧版讲义.docx";
    added.push_back(gone);  // no "fileStorageName": listed, not downloadable

    JsonObject voice = message("gm-1002-voice-1", "u-3002", "李华", "parent",
                               QStringLiteral("语音消息 · 3秒"), now.addSecs(-40 * 60));
    voice["kind"] = "voice";
    voice["fileOriginalName"] = "voice_1765860000000001.wav";
    voice["fileStorageName"] = "gm-1002-voice-1.wav";
    voice["fileMimeType"] = "audio/wav";
    // Just this voice message comes with a transcript; the next one has none until the transcribe
    // action writes it.
    voice["transcription"] = "老师好，孩子今晚的作业已经完成了，麻烦您看一下。";
    addFile(files, QStringLiteral("/group-uploads/gm-1002-voice-1"), "audio/wav",
            demoVoiceWav(3.0, 330.0));
    added.push_back(voice);

    JsonObject voice2 = message("gm-1002-voice-2", "u-1007", "孙浩然", "teacher",
                                QStringLiteral("语音消息 · 2秒"), now.addSecs(-30 * 60));
    voice2["kind"] = "voice";
    voice2["fileOriginalName"] = "voice_1765860000000002.wav";
    voice2["fileStorageName"] = "gm-1002-voice-2.wav";
    voice2["fileMimeType"] = "audio/wav";
    addFile(files, QStringLiteral("/group-uploads/gm-1002-voice-2"), "audio/wav",
            demoVoiceWav(2.0, 440.0));
    added.push_back(voice2);

    // The sort that follows covers the whole list, so messages already in the document are
    // interleaved with these by date. Undated ones count as time 0 and go last.
    for (const JsonObject& entry : added)
        list.emplace_back(entry);
    // Newest first, as the bootstrap lists are.
    std::stable_sort(list.begin(), list.end(), [](const JsonValue& a, const JsonValue& b) {
        const auto at = parseAppDateTime(field(asMap(a), "createdAt"));
        const auto bt = parseAppDateTime(field(asMap(b), "createdAt"));
        return (at ? at->microsecondsSinceEpoch : 0) > (bt ? bt->microsecondsSinceEpoch : 0);
    });

    // These two belong to no message. Their ids reappear in chatMaterialsContext as the
    // previewable archive file and as the resource.
    addFile(files, QStringLiteral("/archive-preview/arch-1002-1"), "application/pdf",
            demoPdf(QStringLiteral("Midterm paper")));
    addFile(files, QStringLiteral("/uploads/res-1002-1"), "application/pdf",
            demoPdf(QStringLiteral("Mechanics notes")));
}

JsonObject chatMaterialsContext(const JsonObject& document, const QString& groupId,
                                const QString& planId)
{
    Q_UNUSED(document);
    // Other groups get this object as it is, so callers find the three lists present, though
    // empty, and the plan id handed back.
    JsonObject context{{"planId", fromQString(planId)},
                       {"assignments", JsonArray()},
                       {"resources", JsonArray()},
                       {"archiveFiles", JsonArray()}};
    if (groupId != QLatin1String(kGroup))
        return context;
    // The second entry is marked as not previewable, in line with no file being stored for it, and
    // it has no "examName".
    context["archiveFiles"] = JsonArray{
        JsonObject{{"id", "arch-1002-1"},
                   {"name", "期中数学试卷"},
                   {"fileOriginalName", "期中数学试卷.pdf"},
                   {"fileMimeType", "application/pdf"},
                   {"examSubject", "数学"},
                   {"examName", "期中考试"},
                   {"archivedAt", "2026-11-12"},
                   {"canPreview", true}},
        JsonObject{{"id", "arch-1002-2"},
                   {"name", "入学测评原卷"},
                   {"fileOriginalName", "入学测评.pdf"},
                   {"fileMimeType", "application/pdf"},
                   {"examSubject", "物理"},
                   {"archivedAt", "2026-09-01"},
                   {"canPreview", false}},
    };
    context["resources"] = JsonArray{JsonObject{{"id", "res-1002-1"},
                                                {"title", "力学综合讲义"},
                                                {"category", "课件"},
                                                {"fileOriginalName", "力学综合讲义.pdf"},
                                                {"fileMimeType", "application/pdf"}}};
    // The second assignment has an empty title and no "dueAt", so both must be treated as
    // optional.
    context["assignments"] = JsonArray{
        JsonObject{{"id", "as-1002-1"},
                   {"title", "力学综合卷"},
                   {"status", "进行中"},
                   {"dueAt", "周一 18:00"}},
        JsonObject{{"id", "as-1002-2"}, {"title", ""}, {"status", "已布置"}},
    };
    return context;
}

// Stores the file carried by `body` and describes it in `message`, which must already have its own
// unique id. Input that is not a base64 data URL with a file name makes it return early, leaving
// the message, the map and the queue unchanged.
void keepSentChatFile(QHash<QString, DemoFile>& files, std::deque<QString>& kept,
                      JsonObject& message, const JsonObject& body, bool group)
{
    const QString dataUrl = textValue(field(body, "fileDataUrl"));
    const QString name = textValue(field(body, "fileOriginalName"));
    // The first comma ends the header; base64 text contains none.
    const qsizetype comma = dataUrl.indexOf(u',');
    if (!dataUrl.startsWith(QLatin1String("data:")) || comma < 0 || name.isEmpty())
        return;
    // For "data:image/png;base64,..." the comma is at 21, so the header is the 16 characters
    // "image/png;base64".
    const QString header = dataUrl.mid(5, comma - 5);
    if (!header.endsWith(QLatin1String(";base64")))
        return;
    // Decoding stops at the first invalid character instead of skipping it, so a damaged upload is
    // not stored in part.
    const auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return;
    // Cuts off the seven characters of ";base64". A URL that starts with "data:;base64," leaves
    // nothing, and the type is then derived from the file name.
    QString type = header.chopped(7);
    if (type.isEmpty())
        type = mimeTypeForFile(name);
    const QString id = textValue(field(message, "id"));
    const QString path
        = (group ? QStringLiteral("/group-uploads/") : QStringLiteral("/direct-uploads/")) + id;
    files.insert(path, DemoFile{type.toUtf8(), *decoded});
    // The queue keeps the order of arrival, which the map cannot provide.
    kept.push_back(path);
    message["fileStorageName"] = fromQString(id + QStringLiteral("_") + pathFileName(name));
    message["fileMimeType"] = fromQString(type);
    // The oldest kept files go first once there are too many or they take too much room.
    qint64 total = 0;
    // The total is added up anew on every call, so no running sum has to be kept in step. A path
    // that is no longer in the map adds 0.
    for (const QString& keptPath : kept)
        total += files.value(keptPath).bytes.size();
    // With 41 files the first one goes. The size must be subtracted before the file is removed,
    // since afterwards the lookup would give 0. The newest file is at the back and goes last.
    while (!kept.empty() && (kept.size() > kMaxKeptFiles || total > kMaxKeptBytes)) {
        total -= files.value(kept.front()).bytes.size();
        files.remove(kept.front());
        kept.pop_front();
    }
}

}  // namespace taliro::platformsim
