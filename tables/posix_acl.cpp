/*
 * Reads and writes a file's Linux access ACL attribute, by descriptor or by path, and converts
 * between its raw little-endian bytes and a list of entries. Every read goes through readRaw,
 * which measures the attribute and then fetches it. Empty or unreadable bytes become nullopt
 * through parsed. Writes serialize the entries, or remove the attribute when the bytes are empty.
 * effective applies the mask to the entries it bounds.
 */
#include "tables/posix_acl.h"

#include <sys/xattr.h>

#include <cerrno>

namespace tables::acl {

namespace {

constexpr const char* kAttr = "system.posix_acl_access";
constexpr std::uint32_t kVersion = 2;

std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Builds the value from the highest byte down, so bytes 02 00 00 00 read with bytes = 4 give 2.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void putLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// After a failed getxattr: no attribute (nothing to read) or a failure.
std::optional<std::string> noneOrFailed() {
  // A missing attribute, or a file system that keeps none, counts as no ACL rather than as a
  // failure.
  if (errno == ENODATA || errno == EOPNOTSUPP) return std::string();
  return std::nullopt;
}

// The attribute's raw bytes through get(buffer, size), which returns as getxattr does: empty
// where there is none, nullopt with errno set where they cannot be read.
template <class Get>
std::optional<std::string> readRaw(Get get) {
  // The attribute can change between the measuring call and the reading call, so this retries up
  // to four times before it gives up with ERANGE.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) return noneOrFailed();
    std::string raw(static_cast<std::size_t>(size), '\0');
    // A zero size needs no second call.
    const ssize_t got = size == 0 ? 0 : get(raw.data(), raw.size());
    if (got < 0 && errno == ERANGE) continue;  // grown since it was measured
    if (got < 0) return noneOrFailed();
    raw.resize(static_cast<std::size_t>(got));
    return raw;
  }
  errno = ERANGE;
  return std::nullopt;
}

std::optional<Acl> parsed(const std::optional<std::string>& raw) {
  if (!raw || raw->empty()) return std::nullopt;
  return parse(*raw);
}

}  // namespace

std::optional<Acl> parse(std::string_view raw) {
  // Only 4 + 8n bytes are accepted: 20 bytes give two entries, and 19 bytes give nullopt.
  if (raw.size() < 4 || (raw.size() - 4) % 8 != 0 || le(raw, 0, 4) != kVersion) return std::nullopt;
  Acl acl;
  for (std::size_t at = 4; at < raw.size(); at += 8)
    acl.push_back({static_cast<std::uint16_t>(le(raw, at, 2)), static_cast<std::uint16_t>(le(raw, at + 2, 2)),
                   le(raw, at + 4, 4)});
  return acl;
}

std::string serialize(const Acl& acl) {
  std::string out;
  putLe(out, kVersion, 4);
  for (const Entry& e : acl) {
    putLe(out, e.tag, 2);
    putLe(out, e.perm, 2);
    putLe(out, e.id, 4);
  }
  return out;
}

std::optional<std::string> rawAccessAcl(int fd) {
  return readRaw([fd](char* b, std::size_t n) { return ::fgetxattr(fd, kAttr, b, n); });
}

bool setRawAccessAcl(int fd, std::string_view raw) {
  if (!raw.empty()) return ::fsetxattr(fd, kAttr, raw.data(), raw.size(), 0) == 0;
  // Removing an attribute that is already absent counts as success.
  return ::fremovexattr(fd, kAttr) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
}

std::optional<Acl> accessAclOf(int fd) { return parsed(rawAccessAcl(fd)); }

std::optional<Acl> accessAclOf(const std::filesystem::path& p) {
  return parsed(readRaw([&p](char* b, std::size_t n) { return ::getxattr(p.c_str(), kAttr, b, n); }));
}

bool setAccessAcl(int fd, const Acl& acl) { return setRawAccessAcl(fd, serialize(acl)); }

std::uint16_t effective(const Acl& acl, const Entry& e) {
  if (e.tag != kUser && e.tag != kGroupObj && e.tag != kGroup) return e.perm;
  // The first mask entry decides: perm 7 under mask 5 grants 5.
  for (const Entry& m : acl)
    if (m.tag == kMask) return e.perm & m.perm;
  return e.perm;
}

}  // namespace tables::acl
