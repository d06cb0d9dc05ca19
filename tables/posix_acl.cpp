#include "tables/posix_acl.h"

#include <sys/xattr.h>

#include <cerrno>

namespace tables::acl {

namespace {

constexpr const char* kAttr = "system.posix_acl_access";
constexpr std::uint32_t kVersion = 2;

std::uint32_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void putLe(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads the attribute through get(buffer, size), which returns as getxattr does.
template <class Get>
std::optional<Acl> readWith(Get get) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) return std::nullopt;
    std::string raw(static_cast<std::size_t>(size), '\0');
    const ssize_t got = get(raw.data(), raw.size());
    if (got < 0 && errno == ERANGE) continue;  // grown since it was measured
    if (got <= 0) return std::nullopt;
    raw.resize(static_cast<std::size_t>(got));
    return parse(raw);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Acl> parse(std::string_view raw) {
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

std::optional<Acl> accessAclOf(int fd) {
  return readWith([fd](char* b, std::size_t n) { return ::fgetxattr(fd, kAttr, b, n); });
}

std::optional<Acl> accessAclOf(const std::filesystem::path& p) {
  return readWith([&p](char* b, std::size_t n) { return ::getxattr(p.c_str(), kAttr, b, n); });
}

bool setAccessAcl(int fd, const Acl& acl) {
  const std::string raw = serialize(acl);
  return ::fsetxattr(fd, kAttr, raw.data(), raw.size(), 0) == 0;
}

std::uint16_t effective(const Acl& acl, const Entry& e) {
  if (e.tag != kUser && e.tag != kGroupObj && e.tag != kGroup) return e.perm;
  for (const Entry& m : acl)
    if (m.tag == kMask) return e.perm & m.perm;
  return e.perm;
}

}  // namespace tables::acl
