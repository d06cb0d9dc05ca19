#pragma once
// Bytes to QString and back at the toolkit boundary. Our text is bytes; a byte string that is
// valid UTF-8 is shown as UTF-8, anything else as Latin-1, so every byte shows as something.

#include <QString>
#include <string>
#include <string_view>

namespace platform {

bool isValidUtf8(std::string_view bytes);

// "Legal  Expert System" => the same; "\xE9t\xE9" (Latin-1) => "été"; "\xC3\xA9" => "é".
QString fromBytes(std::string_view bytes);

// What the user typed, as UTF-8. Texts that came from bytes are kept with their bytes by the
// caller when they must round-trip exactly (grid rows); this direction is for fresh input.
std::string toBytes(const QString& text);

}  // namespace platform
