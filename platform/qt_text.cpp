/*
 * Converts between byte strings and QString by one rule: valid UTF-8 is read as UTF-8, anything
 * else as Latin-1. Encoding back gives UTF-8 or Latin-1 bytes, with a flag telling whether every
 * character fit. typedText runs both encodings on search text so the engine can match rows shown
 * in either.
 */
#include "platform/qt_text.h"

#include <QByteArray>
#include <QStringEncoder>

#include "base/text.h"

namespace platform {

QString fromBytes(std::string_view bytes) {
  const auto size = static_cast<qsizetype>(bytes.size());
  if (text::isValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), size);
  return QString::fromLatin1(bytes.data(), size);
}

std::string toBytes(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

Encoding encodingOf(const std::vector<std::string>& rows) {
  // One row that is not UTF-8 makes the whole list Latin-1; an empty list counts as UTF-8.
  for (const std::string& row : rows)
    if (!text::isValidUtf8(row)) return Encoding::Latin1;
  return Encoding::Utf8;
}

EncodedText toBytes(const QString& text, Encoding encoding) {
  EncodedText out;
  if (encoding == Encoding::Utf8) {
    // Only a lone surrogate has no UTF-8 form.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray utf8 = encoder.encode(text);
    out.bytes.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    out.held = !encoder.hasError();
    return out;
  }
  out.bytes.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Code units up to 0xFF map one to one onto Latin-1 bytes; anything above gets '?'.
    if (c.unicode() <= 0xFF) {
      out.bytes.push_back(static_cast<char>(c.unicode()));
      continue;
    }
    out.bytes.push_back('?');
    out.held = false;
    // One mark for a character beyond the 16-bit range, not one per half.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  return out;
}

engine::TypedText typedText(const QString& text, Encoding shownAs) {
  EncodedText utf8 = toBytes(text, Encoding::Utf8);
  EncodedText latin1 = toBytes(text, Encoding::Latin1);
  engine::TypedText out;
  out.bytes = shownAs == Encoding::Utf8 ? utf8.bytes : latin1.bytes;
  // utf8 and latin1 are filled only when every character fit; bytes always holds the shownAs form,
  // '?' marks included.
  if (utf8.held) out.utf8 = std::move(utf8.bytes);
  if (latin1.held) out.latin1 = std::move(latin1.bytes);
  return out;
}

}  // namespace platform
