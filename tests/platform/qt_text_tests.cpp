#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qt_text.h"

namespace {

using platform::Encoding;

TEST(QtText, AListIsShownAsLatin1OnceARowIsNotUtf8) {
  const struct {
    std::vector<std::string> rows;
    Encoding expected;
  } cases[] = {
      {{}, Encoding::Utf8},
      {{"IPC-378:theft", "IPC-379:punishment for th\xC3\xA9" "ft"}, Encoding::Utf8},
      {{"IPC-378:theft", "IPC-379:punishment for th\xE9" "ft"}, Encoding::Latin1},
      {{"IPC-1:\xC3\xA9", "BNS-2:\xE9"}, Encoding::Latin1},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::encodingOf(c.rows), c.expected) << testing::PrintToString(c.rows);
}

TEST(QtText, TypedTextGoesBackAsTheListIsShown) {
  const QString lone = QString(QChar(0xD800)) + QLatin1Char('a');
  const struct {
    QString typed;
    Encoding encoding;
    std::string bytes;
    bool held;
  } cases[] = {
      {QStringLiteral("th\u00E9ft"), Encoding::Latin1, "th\xE9" "ft", true},
      {QStringLiteral("th\u00E9ft"), Encoding::Utf8, "th\xC3\xA9" "ft", true},
      {QStringLiteral("\u00FF what?"), Encoding::Latin1, "\xFF what?", true},
      {QStringLiteral("th\u20ACft"), Encoding::Latin1, "th?ft", false},
      {QStringLiteral("\U0001F600!"), Encoding::Latin1, "?!", false},
      {QStringLiteral("th\u20ACft"), Encoding::Utf8, "th\xE2\x82\xAC" "ft", true},
      {lone, Encoding::Utf8, "\xEF\xBF\xBD" "a", false},
      {QString(), Encoding::Latin1, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const engine::TypedText t = platform::toBytes(c.typed, c.encoding);
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(t.held, c.held);
  }
}

// What a row shows, typed back under its list's encoding, is the row's own bytes.
TEST(QtText, ARowAsShownTypesBackToItsBytes) {
  std::string everyHighByte;
  for (int b = 0x80; b <= 0xFF; ++b) everyHighByte.push_back(static_cast<char>(b));
  for (const std::string& row : {std::string("IPC-379:th\xE9" "ft"), std::string("BNS-1:\xE2\x80\x94 th\xC3\xA9" "ft"),
                                 everyHighByte}) {
    const engine::TypedText t = platform::toBytes(platform::fromBytes(row), platform::encodingOf({row}));
    EXPECT_EQ(t.bytes, row);
    EXPECT_TRUE(t.held);
  }
}

}  // namespace
