/*
 * Loads a demo folder into memory: the main document, the accounts and the downloadable files. The
 * document comes first, then the accounts with an optional password override, then the files, and
 * last the extra demo sets, which add to what is already loaded. A problem in a file stops the
 * load with a message that names it. When the caller supplies its own document, the extra sets are
 * left out, but accounts and files still come from the folder.
 */
#include "demo_workspace.h"

#include "chat_demo_data.h"
#include "chat_files_demo.h"
#include "group_tools_demo.h"

#include "core/json/lenient.h"
#include "subject_planning_demo.h"
#include "resource_library_demo.h"
#include "tutoring_records_demo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace taliro::platformsim {

namespace {

// The moment the demo workspace describes. The chat messages, meeting cards and files the loader
// adds are dated back from it, as bootstrap.json dates its own records, so every list of the demo
// keeps one order whatever day it is served on (dated back from the clock, the cards of a group
// would pass its fixed messages as the days go by).
QDateTime demoMoment()
{
    // This is 11:00 at UTC+8, or 03:00 UTC. The fixed offset makes it the same moment whatever
    // time zone the machine is set to.
    return QDateTime(QDate(2026, 12, 18), QTime(11, 0), Qt::OffsetFromUTC, 8 * 3600);
}

// If the file cannot be opened, `bytes` stays as it was and `error` gets the path and the system's
// reason. An empty file is a success with no bytes.
bool readFile(const QString& path, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// Reads, parses and checks the type before it touches `object`, so a failure leaves the old
// content in place. Valid JSON with an array or a plain value at the top is refused too.
bool readJsonObject(const QString& path, JsonObject* object, QString* error)
{
    QByteArray bytes;
    if (!readFile(path, &bytes, error))
        return false;
    std::string why;
    auto value = tryParseJson(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &why);
    if (!value) {
        *error = QStringLiteral("%1 is not valid JSON: %2").arg(path, QString::fromStdString(why));
        return false;
    }
    if (!value->is_object()) {
        *error = QStringLiteral("%1 does not hold a JSON object").arg(path);
        return false;
    }
    *object = std::move(value->get_object());
    return true;
}

}  // namespace

// Fills the workspace step by step, so a false return can leave it partly loaded, for instance
// with a new document and the old accounts. Use it only after true.
bool loadDemoWorkspace(const DemoWorkspaceSources& sources, DemoWorkspace* workspace,
                       QString* error)
{
    const QDir dir(sources.demoDir);
    const QString documentPath = sources.documentFile.isEmpty()
        ? dir.filePath(QStringLiteral("bootstrap.json"))
        : sources.documentFile;
    if (!readJsonObject(documentPath, &workspace->document, error))
        return false;
    // The additions belong to the folder's own bootstrap.json; a document named by the caller is
    // served without them. The same test guards the later demo sets.
    if (sources.documentFile.isEmpty()) {
        addChatDemoData(workspace->document, demoMoment());
        addGroupToolsDemoData(workspace->document, demoMoment());
    }

    JsonObject accounts;
    if (!readJsonObject(dir.filePath(QStringLiteral("accounts.json")), &accounts, error))
        return false;
    // Cleared so that loading again into the same workspace replaces the accounts and does not add
    // to them.
    workspace->accounts.clear();
    for (const JsonObject& entry : listOfMaps(field(accounts, "accounts"))) {
        DemoAccount account{textValue(field(entry, "account")), textValue(field(entry, "password")),
                            textValue(field(entry, "userId"))};
        // An entry without an account name is dropped silently, while one without a password makes
        // the load fail further down.
        if (!account.account.isEmpty())
            workspace->accounts.push_back(account);
    }

    if (!sources.passwordFile.isEmpty()) {
        QByteArray bytes;
        if (!readFile(sources.passwordFile, &bytes, error))
            return false;
        // The first line; a trailing line break is not part of the password.
        const QString password = QString::fromUtf8(bytes).section(u'\n', 0, 0).remove(u'\r');
        // Only the first line counts: "abc\r\n" gives "abc", and a file that begins with a line
        // break is refused even if text follows.
        if (password.isEmpty()) {
            *error = QStringLiteral("%1 holds no password").arg(sources.passwordFile);
            return false;
        }
        bool found = false;
        for (DemoAccount& account : workspace->accounts) {
            // The loop goes on after a match, so several entries for "admin" would end up with the
            // same password. If there is none, the account is added below.
            if (account.account == QLatin1String("admin")) {
                account.password = password;
                found = true;
            }
        }
        if (!found)
            workspace->accounts.push_back(
                {QStringLiteral("admin"), password, QStringLiteral("u-admin")});
    }
    // Runs after the override, so accounts.json may leave the password of "admin" empty as long as
    // a password file supplies it.
    for (const DemoAccount& account : workspace->accounts) {
        if (account.password.isEmpty()) {
            *error = QStringLiteral("the account %1 has no password").arg(account.account);
            return false;
        }
    }

    JsonObject files;
    const QString filesPath = dir.filePath(QStringLiteral("files.json"));
    workspace->files.clear();
    // The folder may do without files.json; the file list is then empty at this point.
    if (QFile::exists(filesPath)) {
        if (!readJsonObject(filesPath, &files, error))
            return false;
        for (const auto& entry : files) {
            const JsonObject* spec = objectOrNull(entry.value());
            const QString path = toQString(entry.key());
            // The key is the path the file is served under and has to start with a slash.
            if (!spec || !path.startsWith(u'/')) {
                *error = QStringLiteral("%1: the entry %2 is not a file").arg(filesPath, path);
                return false;
            }
            DemoFile file;
            file.contentType = textValue(field(*spec, "contentType")).toUtf8();
            if (file.contentType.isEmpty())
                file.contentType = "application/octet-stream";
            // "base64" wins when an entry has both forms, and an entry with neither becomes an
            // empty file. Decoding stops at a bad character because Qt by default skips it and
            // would return damaged content.
            if (const auto* base64 = field(*spec, "base64").if_string()) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    QByteArray(base64->data(), static_cast<qsizetype>(base64->size())),
                    QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded) {
                    *error
                        = QStringLiteral("%1: the entry %2 holds bad Base64").arg(filesPath, path);
                    return false;
                }
                file.bytes = *decoded;
            } else if (const auto* text = field(*spec, "text").if_string()) {
                file.bytes = QByteArray(text->data(), static_cast<qsizetype>(text->size()));
            }
            workspace->files.insert(path, file);
        }
    }
    // Has to come after the files are read: it gets the file table to work on, and the clear()
    // above would wipe anything put there earlier.
    if (sources.documentFile.isEmpty())
        addChatFileDemoData(workspace->document, workspace->files, demoMoment());
    const QString tutoring = dir.filePath(QStringLiteral("subject_planning.json"));
    // The chain stops at the first false part, so a missing file skips the set without an error,
    // and only a failed merge ends the load. The two sets below work the same way.
    if (sources.documentFile.isEmpty() && QFile::exists(tutoring)
        && !mergeSubjectPlanningDemo(tutoring, workspace, error))
        return false;
    const QString records = dir.filePath(QStringLiteral("tutoring_records.json"));
    if (sources.documentFile.isEmpty() && QFile::exists(records)
        && !mergeTutoringRecordsDemo(records, workspace, error))
        return false;
    const QString library = dir.filePath(QStringLiteral("resource_library.json"));
    if (sources.documentFile.isEmpty() && QFile::exists(library)
        && !mergeResourceLibraryDemo(library, workspace, error))
        return false;
    return true;
}

}  // namespace taliro::platformsim
