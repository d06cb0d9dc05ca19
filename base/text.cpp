/*
 * Byte-by-byte text helpers with no locale: trimming, case change on ASCII letters, substring and
 * prefix tests, a sorted prefix lookup and a UTF-8 well-formedness check.
 */
#include "base/text.h"

namespace text {

namespace {
bool leadingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string trim(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && leadingSpace(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool isEmpty(std::string_view s) {
  for (char c : s)
    if (!leadingSpace(c)) return false;
  return true;
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lowerChar(c);
  return r;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upperChar(c);
  return r;
}

bool PrefixSet::anyBeginsWith(std::string_view t) const {
  // Only the first kept text not less than t can begin with it. With {"ab", "abc", "b"} and t
  // "ab", lower_bound finds "ab", a match. With t "aa" it finds "ab", which fails, so no text
  // begins with "aa".
  auto it = texts_.lower_bound(t);
  return it != texts_.end() && prefixMatch(*it, t);
}

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    // Lead bytes C0 and C1 could only encode ASCII in two bytes, so they fall with the other bad
    // leads to the final else.
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) lo = 0xA0;       // overlong
      else if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) lo = 0x90;       // overlong
      else if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // The length test comes before p[1] is read. The second byte must lie in the narrowed range,
    // and later bytes only need the 10xxxxxx pattern.
    if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi) return false;
    for (std::size_t i = 2; i < n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n;
  }
  return true;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

bool prefixMatch(std::string_view earlier, std::string_view newer) {
  return earlier.substr(0, newer.size()) == newer;
}

}  // namespace text
