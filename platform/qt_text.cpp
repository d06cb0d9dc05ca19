#include "platform/qt_text.h"

#include <QByteArray>
#include <QStringDecoder>

namespace platform {

bool isValidUtf8(std::string_view bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString ignored = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

QString fromBytes(std::string_view bytes) {
  const auto size = static_cast<qsizetype>(bytes.size());
  if (isValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), size);
  return QString::fromLatin1(bytes.data(), size);
}

std::string toBytes(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

}  // namespace platform
