#pragma once
// The text rules every layer shares. Text is single-byte and compared byte by byte.

#include <set>
#include <string>
#include <string_view>

namespace text {

// Leading blanks, tabs, CRs and LFs go; only trailing blanks go.
std::string trim(std::string_view s);

// Empty once trimmed: nothing but blanks, tabs, CRs and LFs.
bool isEmpty(std::string_view s);

// Case change touches the letters A to Z only; bytes above 127 stay as they are.
constexpr char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// Equal once both are lower-cased: names of files and fields, matched without regard to case.
// Inline: a condition looks its fields up by name on every row.
inline bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerChar(a[i]) != lowerChar(b[i])) return false;
  return true;
}

// Texts kept under the prefix rule: whether any kept text begins with a new one, answered
// without visiting them all. The texts that begin with t sort together, from the first one
// not less than t.
class PrefixSet {
 public:
  bool anyBeginsWith(std::string_view t) const;
  void insert(std::string t) { texts_.insert(std::move(t)); }

 private:
  std::set<std::string, std::less<>> texts_;
};

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF. The windows show such bytes as UTF-8 and any others as Latin-1.
bool isValidUtf8(std::string_view s);

// Substring test; an empty needle is contained in nothing.
bool contains(std::string_view haystack, std::string_view needle);

// The prefix rule: the earlier (stored) text matches the new one when it begins with it.
// Every text matches the empty text.
bool prefixMatch(std::string_view earlier, std::string_view newer);

}  // namespace text
