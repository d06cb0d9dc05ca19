#include <gtest/gtest.h>

#include <QStringDecoder>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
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
    const platform::EncodedText t = platform::toBytes(c.typed, c.encoding);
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
    const platform::EncodedText t = platform::toBytes(platform::fromBytes(row), platform::encodingOf({row}));
    EXPECT_EQ(t.bytes, row);
    EXPECT_TRUE(t.held);
  }
}

// In a list of both encodings, a row as shown, typed back, is that row's bytes in the form
// searched in rows of its encoding; the word kept for the report is in the list's encoding.
TEST(QtText, TypedTextHasAFormForRowsOfEachEncoding) {
  const std::vector<std::string> rows{"IPC-378:th\xE9" "ft", "BNS-101:m\xC3\xBC" "rder.\xE2\x80\x94whoever",
                                      "IPC-379:m\xC3\xBC" "rder caf\xE9", "BNS-1:plain"};
  const Encoding list = platform::encodingOf(rows);
  ASSERT_EQ(list, Encoding::Latin1);
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    const engine::TypedText t = platform::typedText(platform::fromBytes(row), list);
    EXPECT_EQ(text::isValidUtf8(row) ? t.utf8 : t.latin1, row);
  }
  const struct {
    QString typed;
    Encoding shownAs;
    std::string bytes;
    std::optional<std::string> utf8, latin1;
  } cases[] = {
      {QStringLiteral("m\u00FCrder"), Encoding::Latin1, "m\xFCrder", "m\xC3\xBCrder", "m\xFCrder"},
      {QStringLiteral("m\u00FCrder"), Encoding::Utf8, "m\xC3\xBCrder", "m\xC3\xBCrder", "m\xFCrder"},
      {QStringLiteral("r.\u2014w"), Encoding::Latin1, "r.?w", "r.\xE2\x80\x94w", std::nullopt},
      {QString(QChar(0xDC00)), Encoding::Utf8, "\xEF\xBF\xBD", std::nullopt, std::nullopt},
      {QStringLiteral("theft"), Encoding::Latin1, "theft", "theft", "theft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const engine::TypedText t = platform::typedText(c.typed, c.shownAs);
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(t.utf8, c.utf8);
    EXPECT_EQ(t.latin1, c.latin1);
  }
}

// The text module's UTF-8 rule is the toolkit's: bytes it calls UTF-8 decode without loss, and
// no others. Every string of up to two bytes, every three-byte one led by 0xE0-0xEF and every
// four-byte one led by 0xF0-0xF4, with a trailing byte cut off as well.
TEST(QtText, TheUtf8RuleIsTheDecodersOwn) {
  auto decodes = [](const std::string& s) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    return !decoder.hasError();
  };
  int disagreements = 0;
  auto check = [&](const std::string& s) {
    if (text::isValidUtf8(s) != decodes(s) && ++disagreements <= 5) ADD_FAILURE() << testing::PrintToString(s);
  };
  std::vector<unsigned char> probe;  // second and later bytes: each continuation byte, and some others
  for (int b = 0x80; b <= 0xBF; ++b) probe.push_back(static_cast<unsigned char>(b));
  for (int b : {0x00, 0x41, 0x7F, 0xC0, 0xC2, 0xE0, 0xF0, 0xF5, 0xFF}) probe.push_back(static_cast<unsigned char>(b));
  for (int a = 0; a <= 0xFF; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b <= 0xFF; ++b) check({static_cast<char>(a), static_cast<char>(b)});
  }
  for (int a = 0xE0; a <= 0xF4; ++a)
    for (unsigned char b : probe)
      for (unsigned char c : probe) {
        const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        check(three);
        if (a < 0xF0) continue;
        for (unsigned char d : probe) check(three + static_cast<char>(d));
      }
  check("IPC-1:caf\xC3\xA9 and caf\xE9");
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
