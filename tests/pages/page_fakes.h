#pragma once

// The stand-ins the page tests share: an opener that opens nothing and the toasts.

#include "fake_external_opener.h"
#include "recording_toasts.h"
