#pragma once

// How the keyring's answers (QtKeychain's error codes) count for the sealing key.

#include "core/ports/sealing_key_store.h"

#include <qt6keychain/keychain.h>

namespace taliro {

// Reading: a locked keyring or a denied access is a refusal (the key may be behind it and must
// not be replaced by another store's); no backend or any other failure means no keyring.
SealingKeyRead::Status keyringReadStatus(QKeychain::Error error);

// Storing: only the user's own refusal (AccessDeniedByUser) or a locked keyring (AccessDenied:
// a key may live in it, locked away) stops the search for a store; everything else (no collection
// behind the default alias, an unknown object, no prompter, the service gone, no backend,
// OtherError) lets the next store keep the key. When the "new keyring" prompt ends without a
// keyring, libsecret reports the missing collection (OtherError), so that ends in the next store
// too.
SealingKeyWrite::Status keyringWriteStatus(QKeychain::Error error);

}  // namespace taliro
