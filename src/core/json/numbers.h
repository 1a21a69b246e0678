#pragma once

// Strict number readers for fields whose rule is "a whole decimal number, else a default":
// unlike intValue they take no hexadecimal, no exponent and no real form of a whole number.

#include "core/json/json.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace taliro {

// Optional sign and decimal digits after trimming white space; nothing for anything else and
// for a value outside the 64-bit range.
std::optional<qint64> parseWholeNumber(QStringView text);

// An integer as it is; a text through the text rule above; nothing for reals ("15.0"), flags,
// null, lists and maps.
std::optional<qint64> parseWholeNumber(const JsonValue& value);

// A finite decimal number: optional sign, digits with at most one ".", an optional decimal
// exponent ("1e3"); never "inf", "nan", hexadecimal, or a value outside the finite range.
std::optional<double> parseDecimalNumber(QStringView text);

// Numbers as they are (finite); texts through the text rule above; nothing otherwise.
std::optional<double> parseDecimalNumber(const JsonValue& value);

}  // namespace taliro
