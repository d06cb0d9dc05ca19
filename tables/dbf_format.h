#pragma once
// The dBase III file format, for the store alone: the header and field descriptors read and
// written, the width a field of each type takes, and values stored into a row's bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "tables/table_store.h"
#include "base/text.h"

namespace tables::detail {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kLive = ' ';
constexpr char kDeleted = '*';
constexpr char kEndMark = 0x1A;

struct Field {
  FieldDef def;
  std::size_t offset = 0;  // within the row, after the deletion mark
};

struct Layout {
  unsigned variant = 0x03;
  std::uint32_t headerLen = 0;
  std::uint64_t rowLen = 1;
  std::vector<Field> fields;

  // First field of that name, letter case ignored; nullptr when none. Inline, as it runs for
  // every field a condition reads.
  const Field* find(std::string_view name) const {
    for (const auto& f : fields)
      if (text::equalNoCase(f.def.name, name)) return &f;
    return nullptr;
  }
};

// Header and descriptors of an open file; fails with the store's fatal failures. scratch
// keeps its capacity between opens.
Layout readLayout(int fd, const std::string& file, std::uint64_t fileSize, std::string& scratch);

// The layout of a table the store creates with these fields.
Layout layoutFor(const std::vector<FieldDef>& defs);

// Whether a file can hold the layout so that it reads back the same: the lengths fit their 16
// bits and each width the bytes its type gives it.
bool storable(const Layout& l);

// The first 32 bytes: variant, date of change, row count, lengths.
void fillHeader(char* h, const Layout& l, const base::DateTime& now, std::uint64_t rows);

// Header, descriptors and 0x0D 0x00 of a table the store creates.
std::string headerBytes(const Layout& l, const base::DateTime& now, std::uint64_t rows);

// Stores a text in a field of any type: characters cut or padded, numbers parsed and
// right-aligned, dates as eight digits or blanks, logicals T or F.
void storeValue(std::string_view s, const FieldDef& f, char* dst);

}  // namespace tables::detail
