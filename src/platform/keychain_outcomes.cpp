/*
 * Maps QtKeychain's error codes to the read and write statuses of the key stores. The two mappings
 * differ for EntryNotFound: a read reports it as missing, so a key may be created, while a write
 * reports it as unavailable. The switches have no default label, and a value they do not name ends
 * in unavailable.
 */
#include "platform/keychain_outcomes.h"

namespace taliro {

SealingKeyRead::Status keyringReadStatus(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SealingKeyRead::Status::found;
    case QKeychain::EntryNotFound:
        return SealingKeyRead::Status::missing;
    // Refused makes SodiumDataProtector::protect stop with an exception, whereas unavailable lets
    // it try the next store.
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return SealingKeyRead::Status::refused;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return SealingKeyRead::Status::unavailable;
}

SealingKeyWrite::Status keyringWriteStatus(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SealingKeyWrite::Status::stored;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:  // libsecret: the collection is locked (its key may be in it)
        return SealingKeyWrite::Status::refused;
    case QKeychain::EntryNotFound:  // libsecret: the default alias names no collection
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        break;
    }
    return SealingKeyWrite::Status::unavailable;
}

}  // namespace taliro
