#pragma once

// The sealing key in a file readable only by the user: "session.key" (0600) in the folder
// "TaliroNative" (0700) under the user's config folder. Used where no keyring answers.

#include "core/ports/sealing_key_store.h"

namespace taliro {

class KeyFileStore final : public SealingKeyStore
{
public:
    // <XDG config home>/TaliroNative/session.key; computed at each use, so the config folder in
    // force counts. Empty when there is no config folder.
    static QString defaultPath();

    char tag() const override { return 'f'; }
    QString description() const override;
    QCoro::Task<SealingKeyRead> readKey() override;
    QCoro::Task<SealingKeyWrite> writeKey(QByteArray key) override;

private:
    static constexpr qint64 kMaximumReadBytes = 4096;
};

}  // namespace taliro
