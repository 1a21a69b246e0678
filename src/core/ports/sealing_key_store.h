#pragma once

// Where the sealing key of a DataProtector lives.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace taliro {

struct SealingKeyRead
{
    enum class Status {
        found,  // `key` holds the stored key (its length is not checked here)
        missing,  // the store answers but holds no key
        unavailable,  // no such store on this machine (no keyring service, no session bus)
        refused,  // the store exists but will not hand out the key (locked, access denied,
                  // no answer in time)
    };
    Status status = Status::unavailable;
    QByteArray key;
    QString detail;  // why, for unavailable and refused
};

struct SealingKeyWrite
{
    enum class Status {
        stored,  // the store keeps the key now
        unavailable,  // the store cannot keep a key (no keyring collection, no prompter, service
                      // gone, no answer in time, any other failure): another store may
        refused,  // the user declined (a dismissed keyring prompt, access denied)
    };
    Status status = Status::unavailable;
    QString detail;  // why, for unavailable and refused
};

class SealingKeyStore
{
public:
    virtual ~SealingKeyStore() = default;
    // One byte written into every sealed blob so opening asks the store that sealed it.
    virtual char tag() const = 0;
    // A short human name for logs ("Secret Service keyring", "key file ...").
    virtual QString description() const = 0;
    virtual QCoro::Task<SealingKeyRead> readKey() = 0;
    // Stores `key`, replacing any earlier one. Never fails: the outcome says what happened.
    virtual QCoro::Task<SealingKeyWrite> writeKey(QByteArray key) = 0;
};

}  // namespace taliro
