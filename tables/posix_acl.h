#pragma once
// POSIX access ACLs as Linux keeps them: the extended attribute "system.posix_acl_access", a
// 4-byte version (2) followed by 8-byte entries {u16 tag, u16 perm, u32 id}, little-endian, in the
// kernel's order (owner, named users, owning group, named groups, mask, others).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tables::acl {

enum Tag : std::uint16_t {
  kUserObj = 0x01,   // the file's owner
  kUser = 0x02,      // a named user
  kGroupObj = 0x04,  // the file's group
  kGroup = 0x08,     // a named group
  kMask = 0x10,      // the most any named user or group entry, and the owning group, grants
  kOther = 0x20,
};
inline constexpr std::uint16_t kRead = 4, kWrite = 2, kSearch = 1;  // kSearch is execute on a file

struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t perm = 0;
  std::uint32_t id = 0xFFFFFFFFu;  // a user or group id for kUser and kGroup; unused otherwise
};
using Acl = std::vector<Entry>;

// The entries of the attribute's raw bytes; nullopt when they are not a version 2 list.
std::optional<Acl> parse(std::string_view raw);
// The attribute's raw bytes for these entries.
std::string serialize(const Acl& acl);

// The raw bytes of the access ACL of the file open as fd, to be copied as they stand: empty where
// it has none (or its file system keeps none), nullopt with errno set where they cannot be read.
std::optional<std::string> rawAccessAcl(int fd);
// Gives the file open as fd those bytes, or, where they are empty, takes away the access ACL it
// has (one inherited from its directory's default ACL); false with errno set.
bool setRawAccessAcl(int fd, std::string_view raw);

// The access ACL of the file open as fd, or named by p (followed, which needs no right to read a
// directory); nullopt where it has none or it cannot be read.
std::optional<Acl> accessAclOf(int fd);
std::optional<Acl> accessAclOf(const std::filesystem::path& p);
// Sets the access ACL of the file open as fd (its mode's classes follow from it); false with
// errno set.
bool setAccessAcl(int fd, const Acl& acl);

// What an entry grants once the mask limits it: the mask bounds named users, the owning group
// and named groups, never the owner or others.
std::uint16_t effective(const Acl& acl, const Entry& e);

}  // namespace tables::acl
