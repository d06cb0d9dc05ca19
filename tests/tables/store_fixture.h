#pragma once
// A store in a fresh directory, and a builder for dBase files as other programs write them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/table_store.h"
#include "tables/text.h"
#include "tests/support/temp_dir.h"

namespace tabletest {

inline constexpr tables::DateTime kChristmas{2025, 12, 25, 10, 0, 0};

class StoreTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  tables::FixedClock clock{kChristmas};
  tables::TableStore store{dir.path(), clock};

  std::string bytes(const std::string& name) const { return testsupport::readBytes(dir / name); }
  void put(const std::string& name, const std::string& b) const { testsupport::writeBytes(dir / name, b); }
};

// One descriptor as it stands in a file: width low byte, then byte 17.
struct RawField {
  std::string name;
  char type = 'C';
  unsigned char lo = 0;
  unsigned char hi = 0;
};

struct DbfSpec {
  std::vector<RawField> fields;
  std::vector<std::string> rows;  // each with its deletion mark first
  unsigned char byte0 = 0x03;
  int terminator = 2;             // 2: 0x0D 0x00, 1: 0x0D alone
  long claimedRows = -1;          // header bytes 4-7; -1: the true count
  bool endMark = true;
  std::string date = "\x7E\x0C\x0F";  // 15 December 2026, as a foreign writer left it
};

inline std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

inline std::string descriptor(const RawField& f) {
  std::string d = f.name;
  d.resize(11, '\0');
  d += f.type;
  d += std::string(4, '\0');
  d += static_cast<char>(f.lo);
  d += static_cast<char>(f.hi);
  d += std::string(14, '\0');
  return d;
}

inline std::string dbf(const DbfSpec& s) {
  unsigned rowLen = 1;
  for (const auto& f : s.fields) {
    if (f.type == 'C') rowLen += f.lo + 256u * f.hi;
    else if (f.type == 'D') rowLen += 8;
    else if (f.type == 'L') rowLen += 1;
    else rowLen += f.lo;
  }
  unsigned headerLen = 32 + 32 * static_cast<unsigned>(s.fields.size()) + static_cast<unsigned>(s.terminator);
  std::string b(1, static_cast<char>(s.byte0));
  b += s.date;
  b += le32(s.claimedRows < 0 ? s.rows.size() : static_cast<unsigned long>(s.claimedRows));
  b += le16(headerLen) + le16(rowLen) + std::string(20, '\0');
  for (const auto& f : s.fields) b += descriptor(f);
  b += '\x0D';
  if (s.terminator == 2) b += '\0';
  for (const auto& r : s.rows) b += r;
  if (s.endMark) b += '\x1A';
  return b;
}

// A law table as other programs write it: SYMPTOMS C(w), ORGAN C(5), header ending in 0x0D alone.
inline DbfSpec lawTable(const std::vector<std::string>& lines, unsigned char w = 10) {
  DbfSpec s;
  s.fields = {{"SYMPTOMS", 'C', w, 0}, {"ORGAN", 'C', 5, 0}};
  s.terminator = 1;
  for (const auto& l : lines) {
    std::string row = " " + l;
    row.resize(1 + w, ' ');
    s.rows.push_back(row + "Act  ");
  }
  return s;
}

inline std::string pad(const std::string& s, std::size_t w) {
  std::string r = s.substr(0, w);
  r.resize(w, ' ');
  return r;
}

}  // namespace tabletest
