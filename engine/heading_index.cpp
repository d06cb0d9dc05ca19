#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/comparison.h"
#include "engine/working_tables.h"
#include "base/failure.h"
#include "base/text.h"

namespace engine {

namespace {

struct Pass {
  char separator;
  std::size_t headLength;
  bool wefCaseSensitive;    // pass 1 looks for "w.e.f" in the head as written
  bool lowerHeadingText;    // pass 1 stores the heading text in lower case
};

constexpr std::array<Pass, 3> kPasses{{
    {'.', 20, true, true},
    {'-', 20, false, false},
    {':', 70, false, false},
}};

constexpr std::string_view kInsertionNotes[] = {"subs. by", "ins. by", "inserted by"};
constexpr std::string_view kForbiddenHeadChars = "\"$!@()[]{}?#";
constexpr std::string_view kHeadNoise[] = {"explanation", "dated", "defendant", "against",
                                           "in form",     "'",     "dt.",       "pt."};

bool containsAny(std::string_view haystack, std::span<const std::string_view> needles) {
  for (std::string_view n : needles)
    if (text::contains(haystack, n)) return true;
  return false;
}

// Splits a heading line into designation and heading text, or says why it is no heading.
// The designation lookup against the index comes after this and is done by the caller.
struct Candidate {
  bool ok = false;
  std::string designation;  // DS
  std::string heading;      // ES
};

Candidate candidate(const std::string& BS, const Pass& pass) {
  Candidate c;
  if (containsAny(text::lower(BS), kInsertionNotes)) return c;

  std::string CS = text::trim(std::string_view(BS).substr(0, pass.headLength));
  if (CS.size() < 3) return c;
  if (CS.find(pass.separator) == std::string::npos) return c;
  if (CS.find_first_of(kForbiddenHeadChars) != std::string::npos) return c;
  std::string lowerHead = text::lower(CS);
  if (text::contains(pass.wefCaseSensitive ? CS : lowerHead, "w.e.f")) return c;
  if (containsAny(lowerHead, kHeadNoise)) return c;
  if (CS.find_first_of("123456789") == std::string::npos) return c;

  // The head is a prefix of the line, so the line's first separator lies within it.
  std::size_t at = BS.find(pass.separator);
  c.designation = text::lower(text::trim(std::string_view(BS).substr(0, at)));
  c.heading = text::trim(std::string_view(BS).substr(at + 1));
  if (c.heading.empty()) return c;
  c.ok = true;
  return c;
}

}  // namespace

void Comparison::BUILDHEADINGINDEX() {
  base::ProcFrame frame("BUILDHEADINGINDEX");
  store_.ERASEFILE("indxtemp.dbf");
  store_.MAKETABLE("indxtemp", kIndexLayout);
  store_.COPYTABLE("QZTEMP");
  store_.USETABLE("QZTEMP");

  // The designations stored so far. indxtemp is new and only this loop appends to it, so
  // the set answers the search of its rows for a designation that begins with the new one.
  text::PrefixSet stored;
  bool first = true;
  for (const Pass& pass : kPasses) {
    if (!first) store_.USETABLE("QZTEMP");
    first = false;
    while (!store_.ATTABLEEND()) {
      std::int64_t row = store_.ROWNUMBER();
      Candidate c = candidate(text::trim(store_.READFIELD("SYMPTOMS")), pass);
      // Prefix rule, stored designation on the left: a new "1" is blocked by a stored "12".
      if (c.ok && c.heading.size() > 2 && !stored.anyBeginsWith(c.designation)) {
        const std::string& DS = c.designation;
        store_.USETABLE("INDXTEMP");
        store_.APPENDROW();
        store_.WRITEFIELD("INDX", DS);
        store_.WRITEFIELD("SYMPTOMS", DS + ":" + (pass.lowerHeadingText ? text::lower(c.heading) : c.heading));
        stored.insert(DS);
      }
      // indxtemp and qztemp share the one slot: come back to the row and step on.
      store_.USETABLE("QZTEMP");
      store_.GOTOROW(row);
      store_.SKIPROW();
    }
  }
}

}  // namespace engine
