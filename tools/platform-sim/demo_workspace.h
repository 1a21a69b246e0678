#pragma once

// The demo workspace the platform simulator serves: the bootstrap document, the accounts that
// may sign in and the contents of the downloadable files, read from a demo folder.

#include "core/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

namespace taliro::platformsim {

struct DemoAccount
{
    QString account;
    QString password;
    QString userId;
};

struct DemoFile
{
    QByteArray contentType;
    QByteArray bytes;
};

struct DemoWorkspace
{
    JsonObject document;
    std::vector<DemoAccount> accounts;
    QHash<QString, DemoFile> files;  // by the path they are served under ("/uploads/file-1001")
};

struct DemoWorkspaceSources
{
    QString demoDir;  // holds bootstrap.json, accounts.json and files.json
    QString documentFile;  // another bootstrap document; empty: demoDir/bootstrap.json
    QString passwordFile;  // replaces the password of "admin"; empty: the one in accounts.json
};

// Reads the demo workspace; on failure returns false and says why in `error`.
bool loadDemoWorkspace(const DemoWorkspaceSources& sources, DemoWorkspace* workspace,
                       QString* error);

}  // namespace taliro::platformsim
