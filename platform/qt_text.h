#pragma once
// Bytes to QString and back at the toolkit boundary. Our text is bytes; a byte string that is
// valid UTF-8 is shown as UTF-8, anything else as Latin-1, so every byte shows as something.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "engine/user_side.h"

namespace platform {

bool isValidUtf8(std::string_view bytes);

// "Legal  Expert System" => the same; "\xE9t\xE9" (Latin-1) => "été"; "\xC3\xA9" => "é".
QString fromBytes(std::string_view bytes);

// Text as UTF-8. Texts that came from bytes are kept with their bytes by the caller when they
// must round-trip exactly (grid rows); text typed to search a list goes back as that list is shown.
std::string toBytes(const QString& text);

// How a list's rows are shown as a whole, and so how text typed to search them goes back to
// bytes: Latin-1 once a row is not valid UTF-8 (that row is shown as Latin-1), else UTF-8.
enum class Encoding { Utf8, Latin1 };
Encoding encodingOf(const std::vector<std::string>& rows);

// Typed text as bytes of the encoding. "théft" => "th\xE9ft" (Latin-1) or "th\xC3\xA9ft" (UTF-8);
// "th€ft" as Latin-1 => "th?ft", not held.
engine::TypedText toBytes(const QString& text, Encoding encoding);

}  // namespace platform
