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
  auto it = texts_.lower_bound(t);
  return it != texts_.end() && prefixMatch(*it, t);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

bool prefixMatch(std::string_view earlier, std::string_view newer) {
  return earlier.substr(0, newer.size()) == newer;
}

}  // namespace text
