#pragma once
// Bytes to QString and back at the toolkit boundary. Our text is bytes; a byte string that is
// valid UTF-8 is shown as UTF-8, anything else as Latin-1, so every byte shows as something.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "engine/user_side.h"

namespace platform {

// "Legal  Expert System" => the same; "\xE9t\xE9" (Latin-1) => "été"; "\xC3\xA9" => "é".
QString fromBytes(std::string_view bytes);

// Text as UTF-8. Texts that came from bytes are kept with their bytes by the caller when they
// must round-trip exactly (grid rows); text typed to search a list goes back as its rows are shown.
std::string toBytes(const QString& text);

// How a list's rows are shown as a whole: Latin-1 once a row is not valid UTF-8 (that row is
// shown as Latin-1), else UTF-8.
enum class Encoding { Utf8, Latin1 };
Encoding encodingOf(const std::vector<std::string>& rows);

// Text as bytes of one encoding. `held` is false when a character has no form there: it then
// stands as '?'.
struct EncodedText {
  std::string bytes;
  bool held = true;
};

// "théft" => "th\xE9ft" (Latin-1) or "th\xC3\xA9ft" (UTF-8); "th€ft" as Latin-1 => "th?ft", not held.
EncodedText toBytes(const QString& text, Encoding encoding);

// Text typed to search a list whose rows are shown as `shownAs` says as a whole: as bytes of
// that encoding, and in both encodings a row may be shown in.
engine::TypedText typedText(const QString& text, Encoding shownAs);

}  // namespace platform
