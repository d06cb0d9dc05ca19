#include "tables/dbf_format.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "tables/file_io.h"
#include "base/text.h"

namespace tables::detail {

namespace {

// The header and descriptors of nearly every table fit in one read of this size.
constexpr std::size_t kFirstReadBytes = 4096;

void put16(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}
unsigned u8(char c) { return static_cast<unsigned char>(c); }

// Byte 0 values read as plain dBase: dBase III (0x03), dBase III/IV and FoxPro with a memo
// file (0x83, 0x8B, 0xF5) and Visual FoxPro (0x30-0x32), whose descriptors and row layout are
// the same; their memo fields are refused by type letter.
bool acceptedVariant(unsigned b) {
  switch (b) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
      return true;
    default:
      return false;
  }
}

// The width a field of a type takes in a row, for the tables we write and the tables we read
// alike: a date is always 8 bytes and a logical 1, whatever a descriptor or a caller says.
int fieldWidth(char type, int given) {
  switch (type) {
    case 'D':
      return 8;
    case 'L':
      return 1;
    default:
      return given;
  }
}

// The stored form of a field name: no leading blanks, cut to 10, no trailing blanks, upper case.
std::string storedName(std::string_view name) {
  std::size_t b = 0;
  while (b < name.size() && name[b] == ' ') ++b;
  std::string n(name.substr(b, 10));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return text::upper(n);
}

// A character field's width takes bytes 16 and 17 of its descriptor; the other types keep their
// decimals in byte 17.
bool wideWidth(char type) { return type == 'C'; }

// --- values -----------------------------------------------------------------------------------

// The number written at the start of s (blanks first), formatted right-aligned with the
// field's decimals; a number too wide for the field fills it with asterisks.
void storeNumber(std::string_view s, const FieldDef& f, char* dst) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  std::string digits;  // integer digits then the kept decimals
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') digits += s[i++];
  std::string frac;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') frac += s[i++];
  }
  const std::size_t dec = static_cast<std::size_t>(std::max(0, f.decimals));
  bool roundUp = frac.size() > dec && frac[dec] >= '5';
  frac.resize(dec, '0');
  if (digits.empty()) digits = "0";
  std::string all = digits + frac;
  if (roundUp) {
    std::size_t k = all.size();
    while (k > 0) {
      --k;
      if (all[k] == '9') {
        all[k] = '0';
      } else {
        ++all[k];
        break;
      }
      if (k == 0) all.insert(all.begin(), '1');
    }
  }
  std::string intPart = all.substr(0, all.size() - dec);
  std::string fracPart = all.substr(all.size() - dec);
  std::size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  std::string out = (negative && !zero ? "-" : "") + intPart + (dec > 0 ? "." + fracPart : "");
  const std::size_t w = static_cast<std::size_t>(f.width);
  if (out.size() > w) {
    std::memset(dst, '*', w);
  } else {
    std::memset(dst, ' ', w - out.size());
    std::memcpy(dst + (w - out.size()), out.data(), out.size());
  }
}

bool isDate(std::string_view s) {
  if (s.size() < 8) return false;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v[i] = s[i] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5];
  int d = v[6] * 10 + v[7];
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  int dim = days[m - 1] + (m == 2 && leap ? 1 : 0);
  return d <= dim;
}

}  // namespace

Layout readLayout(int fd, const std::string& file, std::uint64_t fileSize, std::string& scratch) {
  // One read normally covers the header and every descriptor.
  scratch.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kFirstReadBytes)));
  ssize_t got = preadFull(fd, scratch.data(), scratch.size(), 0);
  if (got < 0) throw base::failures::readError(file, osErr());
  const char* bytes = scratch.data();
  if (static_cast<std::size_t>(got) < kHeaderSize) throw base::failures::readError(file, 0);
  const char* head = bytes;
  Layout l;
  l.variant = u8(head[0]);
  if (!acceptedVariant(l.variant)) throw base::failures::corruption(file);
  l.headerLen = u8(head[8]) | (u8(head[9]) << 8);
  if (l.headerLen > fileSize) throw base::failures::readError(file, 0);
  const std::size_t positions = l.headerLen >= kHeaderSize ? (l.headerLen - kHeaderSize) / kDescriptorSize : 0;
  const std::size_t need = kHeaderSize + positions * kDescriptorSize;
  if (static_cast<std::size_t>(got) < need) {
    const std::size_t had = static_cast<std::size_t>(got);
    scratch.resize(need);
    got = preadFull(fd, scratch.data() + had, need - had, had);
    if (got < 0) throw base::failures::readError(file, osErr());
    if (static_cast<std::size_t>(got) < need - had) throw base::failures::readError(file, 0);
    bytes = scratch.data();
  }
  const char* descBase = bytes + kHeaderSize;
  std::size_t offset = 1;
  for (std::size_t i = 0; i < positions; ++i) {
    const char* d = descBase + i * kDescriptorSize;
    if (d[0] == 0x0D) break;
    Field f;
    std::size_t nameLen = 0;
    while (nameLen < 10 && d[nameLen] != '\0') ++nameLen;
    f.def.name = storedName(std::string_view(d, nameLen));
    f.def.type = d[11];
    switch (f.def.type) {
      case 'C':
      case 'N':
      case 'D':
      case 'L':
        break;
      default:  // memo and every other type letter
        throw base::failures::corruption(file);
    }
    const unsigned given = u8(d[16]) | (wideWidth(f.def.type) ? u8(d[17]) << 8 : 0);
    f.def.width = fieldWidth(f.def.type, static_cast<int>(given));
    if (f.def.type == 'N') f.def.decimals = static_cast<int>(u8(d[17]));
    f.offset = offset;
    offset += static_cast<std::size_t>(f.def.width);
    l.fields.push_back(std::move(f));
  }
  // Without field bytes a row would be one byte long and the end mark would read as a row;
  // no writer makes such a table.
  if (offset == 1) throw base::failures::corruption(file);
  l.rowLen = offset;
  return l;
}

Layout layoutFor(const std::vector<FieldDef>& defs) {
  Layout l;
  l.headerLen = static_cast<std::uint32_t>(kHeaderSize + kDescriptorSize * defs.size() + 2);
  std::size_t offset = 1;
  for (const auto& d : defs) {
    Field f;
    f.def = d;
    f.def.name = storedName(d.name);
    f.def.width = fieldWidth(f.def.type, d.width);
    if (f.def.type != 'N') f.def.decimals = 0;
    f.offset = offset;
    offset += static_cast<std::size_t>(std::max(0, f.def.width));
    l.fields.push_back(std::move(f));
  }
  l.rowLen = offset;
  return l;
}

bool storable(const Layout& l) {
  // Bytes 8-9 and 10-11 hold the lengths in 16 bits. A longer header could not be read back at
  // all; a longer row this store could read, as it counts rows from the descriptors, but other
  // programs' readers take the length from the header.
  if (l.headerLen > 0xFFFF || l.rowLen < 2 || l.rowLen > 0xFFFF) return false;
  for (const auto& f : l.fields)
    if (f.def.width < 0 || f.def.width > (wideWidth(f.def.type) ? 0xFFFF : 0xFF)) return false;
  return true;
}

void fillHeader(char* h, const Layout& l, const base::DateTime& now, std::uint64_t rows) {
  std::memset(h, 0, kHeaderSize);
  h[0] = static_cast<char>(l.variant);
  h[1] = static_cast<char>((now.year - 1900) & 0xFF);
  h[2] = static_cast<char>(now.month);
  h[3] = static_cast<char>(now.day);
  put32(h + 4, static_cast<std::uint32_t>(rows));
  put16(h + 8, l.headerLen);
  put16(h + 10, static_cast<std::uint32_t>(l.rowLen & 0xFFFF));
}

std::string headerBytes(const Layout& l, const base::DateTime& now, std::uint64_t rows) {
  std::string b(l.headerLen, '\0');
  fillHeader(b.data(), l, now, rows);
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    char* d = b.data() + kHeaderSize + i * kDescriptorSize;
    const FieldDef& f = l.fields[i].def;
    std::memcpy(d, f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    d[11] = f.type;
    d[16] = static_cast<char>(f.width & 0xFF);
    d[17] = static_cast<char>(wideWidth(f.type) ? (f.width >> 8) & 0xFF : f.decimals & 0xFF);
  }
  b[l.headerLen - 2] = 0x0D;
  b[l.headerLen - 1] = 0x00;
  return b;
}

void storeValue(std::string_view s, const FieldDef& f, char* dst) {
  const std::size_t w = static_cast<std::size_t>(f.width);
  switch (f.type) {
    case 'N':
      storeNumber(s, f, dst);
      return;
    case 'D':
      if (isDate(s))
        std::memcpy(dst, s.data(), 8);
      else
        std::memset(dst, ' ', w);
      return;
    case 'L': {
      char c = s.empty() ? ' ' : s[0];
      dst[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
      return;
    }
    default: {
      std::size_t n = std::min(w, s.size());
      if (n > 0) std::memcpy(dst, s.data(), n);
      std::memset(dst + n, ' ', w - n);
      return;
    }
  }
}

}  // namespace tables::detail
