// Security descriptors: the byte layout, damaged input, and the mapping onto owner, group,
// mode and POSIX ACL and back, checked with getfacl.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/fs/drive_map.h"
#include "platform/registry/tests/temp_folder.h"
#include "platform/security/security_descriptor.h"
#include "platform/security/security_descriptor_posix.h"

namespace qr::security {
namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[1024];
  for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) ::pclose(pipe);
  return out;
}

std::string acl_text(const std::string& path) { return run("getfacl -cpn '" + path + "'"); }

TEST(SecurityDescriptor, LayoutIsPinned) {
  descriptor d;
  d.owner = unix_user_sid(1000);
  d.group = unix_group_sid(100);
  d.dacl_present = true;
  d.dacl.push_back({ace_access_allowed, 0, rights_read, everyone_sid()});
  const std::vector<uint8_t> expected = {
      // header: revision 1, control 0x8004, owner 20, group 36, no SACL, DACL 52
      0x01, 0x00, 0x04, 0x80, 0x14, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0, 0, 0,
      // S-1-22-1-1000
      0x01, 0x02, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xE8, 0x03, 0, 0,
      // S-1-22-2-100
      0x01, 0x02, 0, 0, 0, 0, 0, 22, 2, 0, 0, 0, 100, 0, 0, 0,
      // ACL: revision 2, size 28, one entry
      0x02, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00,
      // allowed, flags 0, size 20, mask 0x120089, S-1-1-0
      0x00, 0x00, 0x14, 0x00, 0x89, 0x00, 0x12, 0x00, 0x01, 0x01, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(encode_descriptor(d), expected);
  descriptor back;
  ASSERT_TRUE(decode_descriptor(expected.data(), expected.size(), back));
  EXPECT_EQ(back.owner, d.owner);
  EXPECT_EQ(back.group, d.group);
  EXPECT_EQ(back.dacl, d.dacl);
  EXPECT_EQ(unix_user_sid(1000).text(), "S-1-22-1-1000");
  EXPECT_EQ(unix_user_of(unix_user_sid(7)), 7u);
  EXPECT_FALSE(unix_group_of(unix_user_sid(7)));
}

TEST(SecurityDescriptor, DamagedBytesAreRefusedWithoutReadingPastThem) {
  descriptor d;
  d.owner = unix_user_sid(1);
  d.group = unix_group_sid(2);
  d.dacl_present = true;
  d.dacl.push_back({ace_access_allowed, 0, rights_read, everyone_sid()});
  d.dacl.push_back({ace_access_allowed, 0, rights_write, unix_user_sid(5)});
  const std::vector<uint8_t> good = encode_descriptor(d);
  descriptor out;
  for (size_t n = 0; n < good.size(); ++n) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
    EXPECT_FALSE(decode_descriptor(cut.data(), cut.size(), out)) << n;
  }
  std::vector<uint8_t> bad = good;
  bad[4] = 0xF0;  // owner offset far past the end
  EXPECT_FALSE(decode_descriptor(bad.data(), bad.size(), out));
  bad = good;
  bad[21] = 16;  // sixteen sub-authorities
  EXPECT_FALSE(decode_descriptor(bad.data(), bad.size(), out));
  bad = good;
  bad[52 + 2] = 0xFF;  // ACL larger than the buffer
  EXPECT_FALSE(decode_descriptor(bad.data(), bad.size(), out));
  EXPECT_FALSE(decode_descriptor(nullptr, 0, out));
}

class HostDescriptor : public ::testing::Test {
 protected:
  std::string file(const char* name, mode_t mode = 0644) {
    const std::string p = folder_.path() + "/" + name;
    std::ofstream(p) << "x";
    ::chmod(p.c_str(), mode);
    return p;
  }
  std::vector<uint8_t> capture(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<uint8_t> out;
    EXPECT_TRUE(capture_descriptor(fd, out));
    ::close(fd);
    return out;
  }
  // With `new_file`, the file's status is handed over as a restore does for a file it made,
  // with whether it inherited an ACL.
  int apply(const std::string& path, const std::vector<uint8_t>& bytes,
            std::optional<bool> new_file_inherited = std::nullopt) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    new_file_state made;
    EXPECT_EQ(::fstat(fd, &made.status), 0);
    made.inherited_acl = new_file_inherited.value_or(true);
    const int r =
        apply_descriptor(fd, bytes.data(), bytes.size(), new_file_inherited ? &made : nullptr);
    ::close(fd);
    return r;
  }
  qr::testing::temp_folder folder_;
};

TEST_F(HostDescriptor, ModeAndAclComeBackOnAnotherFile) {
  const std::string a = file("a", 0750), b = file("b", 0600);
  ASSERT_EQ(std::system(("setfacl -m u:65534:rw-,g:65534:--x,m::rwx '" + a + "'").c_str()), 0);
  ASSERT_EQ(apply(b, capture(a)), apply_done);
  EXPECT_EQ(acl_text(a), acl_text(b));
  struct stat sa, sb;
  ::stat(a.c_str(), &sa);
  ::stat(b.c_str(), &sb);
  EXPECT_EQ(sa.st_mode, sb.st_mode);
}

// Files without an access list of their own, one after another as a backup meets them: each
// is described by its own mode, whatever file came before.
TEST_F(HostDescriptor, FilesWithoutAnAclAreEachDescribedByTheirOwnMode) {
  const mode_t modes[] = {0640, 0600, 0640, 04755, 0755, 0640};
  std::map<mode_t, std::vector<uint8_t>> first;
  for (size_t i = 0; i < std::size(modes); ++i) {
    const std::vector<uint8_t> bytes = capture(file(("m" + std::to_string(i)).c_str(), modes[i]));
    const auto [known, added] = first.emplace(modes[i], bytes);
    EXPECT_EQ(bytes, known->second) << std::oct << modes[i];
    descriptor d;
    ASSERT_TRUE(decode_descriptor(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.rm_control != 0, (modes[i] & 04000) != 0) << std::oct << modes[i];
  }
  for (const auto& [mode, bytes] : first) {
    for (const auto& [other_mode, other] : first) {
      if (mode != other_mode) {
        EXPECT_NE(bytes, other) << std::oct << mode << " " << other_mode;
      }
    }
  }
}

// The set-id and sticky bits ride in the resource manager control byte, valid only when there
// are some, and come back on another file, set-user-id only where the owner is the recorded
// one: a file the restorer could not give to that owner does not run as the restorer.
TEST_F(HostDescriptor, SetIdAndStickyBitsComeBackWhereTheOwnerIsTheRecordedOne) {
  const std::vector<uint8_t> plain = capture(file("plain", 0755));
  EXPECT_EQ(plain[1], 0);
  EXPECT_EQ(plain[3] & 0x40, 0);
  struct Case {
    mode_t mode;
    uint8_t control;
  };
  for (const Case c : {Case{04755, 4}, Case{02750, 2}, Case{01777, 1}, Case{06755, 6}}) {
    SCOPED_TRACE(c.mode);
    const std::vector<uint8_t> bytes = capture(file("special", c.mode));
    EXPECT_EQ(bytes[1], c.control);
    EXPECT_EQ(bytes[3] & 0x40, 0x40);  // se_rm_control_valid in the control word's high byte
    const std::string other = file("other", 0600);
    ASSERT_EQ(apply(other, bytes), apply_done);
    struct stat st;
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    ::unlink(other.c_str());
  }
  // Recorded for another owner, whom this file does not belong to.
  descriptor d;
  ASSERT_TRUE(decode_descriptor(plain.data(), plain.size(), d));
  d.owner = unix_user_sid(::geteuid() + 1);
  d.rm_control = 4;
  const std::string other = file("stranger", 0755);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(other.c_str(), 0, 0), 0);
  }
  const std::vector<uint8_t> foreign = encode_descriptor(d);
  const int fd = ::open(other.c_str(), O_RDONLY);
  // Without the right to give files away, as a restore that is not root.
  apply_descriptor(fd, foreign.data(), foreign.size());
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  ::close(fd);
  if (st.st_uid != ::geteuid() + 1) {
    EXPECT_EQ(st.st_mode & S_ISUID, 0u);
  }
}

// A file just made whose status is handed over ends as one whose status is asked for: given
// the owner and group when they differ, the mode and ACL either way, and an ACL it inherited
// replaced.
TEST_F(HostDescriptor, ANewFileWithItsStatusEndsAsWithout) {
  struct Case {
    const char* name;
    mode_t source_mode, target_mode;
    const char* source_acl;  // setfacl -m entries, or none
    const char* inherited;   // entries the new file has from its folder, or none
    bool other_owner;
  };
  const Case cases[] = {
      {"same mode", 0640, 0640, nullptr, nullptr, false},
      {"other mode", 0640, 0600, nullptr, nullptr, false},
      {"extended", 0640, 0640, "u:65534:r--", nullptr, false},
      {"inherited", 0640, 0640, nullptr, "u:65534:r--,m::r--", false},  // mode stays
      {"other owner", 0644, 0644, nullptr, nullptr, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.other_owner && ::geteuid() != 0) continue;  // giving files away needs root
    const std::string source = file((std::string("s ") + k.name).c_str(), k.source_mode);
    if (k.source_acl) {
      ASSERT_EQ(std::system(("setfacl -m " + std::string(k.source_acl) + " '" + source + "'").c_str()), 0);
    }
    if (k.other_owner) {
      ASSERT_EQ(::chown(source.c_str(), 65534, 65534), 0);
    }
    const std::vector<uint8_t> bytes = capture(source);
    const std::string asked = file((std::string("a ") + k.name).c_str(), k.target_mode);
    const std::string handed = file((std::string("h ") + k.name).c_str(), k.target_mode);
    for (const std::string& target : {asked, handed})
      if (k.inherited) {
        ASSERT_EQ(std::system(("setfacl -m " + std::string(k.inherited) + " '" + target + "'").c_str()), 0);
      }
    ASSERT_EQ(apply(asked, bytes), apply_done);
    ASSERT_EQ(apply(handed, bytes, k.inherited != nullptr), apply_done);
    struct stat s, a, h;
    ASSERT_EQ(::stat(source.c_str(), &s), 0);
    ASSERT_EQ(::stat(asked.c_str(), &a), 0);
    ASSERT_EQ(::stat(handed.c_str(), &h), 0);
    EXPECT_EQ(h.st_mode, a.st_mode);
    EXPECT_EQ(h.st_mode, s.st_mode);
    EXPECT_EQ(h.st_uid, a.st_uid);
    EXPECT_EQ(h.st_gid, a.st_gid);
    EXPECT_EQ(acl_text(handed), acl_text(asked));
    EXPECT_EQ(acl_text(handed), acl_text(source));
    if (::geteuid() == 0) {
      EXPECT_EQ(h.st_uid, s.st_uid);
      EXPECT_EQ(h.st_gid, s.st_gid);
    }
  }
}

TEST_F(HostDescriptor, FolderDefaultsComeBack) {
  const std::string a = folder_.path() + "/da", b = folder_.path() + "/db";
  std::filesystem::create_directory(a);
  std::filesystem::create_directory(b);
  ASSERT_EQ(std::system(("setfacl -d -m u:65534:r-x '" + a + "'").c_str()), 0);
  descriptor d;
  const std::vector<uint8_t> bytes = capture(a);
  ASSERT_TRUE(decode_descriptor(bytes.data(), bytes.size(), d));
  EXPECT_TRUE(std::any_of(d.dacl.begin(), d.dacl.end(),
                          [](const ace& e) { return e.who == creator_owner_sid(); }));
  ASSERT_EQ(apply(b, bytes), apply_done);
  EXPECT_EQ(acl_text(a), acl_text(b));
}

TEST_F(HostDescriptor, ForeignDescriptorsAreKeptWhole) {
  const std::string p = file("f", 0640);
  descriptor d;
  d.owner = sid{5, {32, 544}};  // Administrators: no Unix owner
  d.dacl_present = true;
  d.dacl.push_back({ace_access_allowed, 0, rights_read, everyone_sid()});
  descriptor deny;
  deny.owner = unix_user_sid(0);
  deny.group = unix_group_sid(0);
  deny.dacl_present = true;
  deny.dacl.push_back({ace_access_denied, 0, rights_write, everyone_sid()});
  for (const descriptor& foreign : {d, deny}) {
    const std::vector<uint8_t> bytes = encode_descriptor(foreign);
    ASSERT_EQ(apply(p, bytes), apply_kept_whole);
    std::vector<uint8_t> kept(bytes.size() + 16);
    const ssize_t n = ::getxattr(p.c_str(), foreign_descriptor_xattr, kept.data(), kept.size());
    ASSERT_EQ(n, ssize_t(bytes.size()));
    kept.resize(size_t(n));
    EXPECT_EQ(kept, bytes);
    struct stat st;
    ::stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(apply(p, {1, 2, 3}), apply_failed);
}

TEST_F(HostDescriptor, AVolumeWithoutAclsGivesNone) {
  file("v");
  ::setenv("QR_DRIVES", ("F=" + folder_.path() + ",acls=0;G=" + folder_.path()).c_str(), 1);
  fs::reload_drive_map();
  EXPECT_TRUE(read_security_descriptor(u"F:\\v").empty());
  EXPECT_FALSE(read_security_descriptor(u"G:\\v").empty());
  // Through a descriptor the file is already open on: the same answers, the same bytes.
  const int fd = ::open(file("w", 0640).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(read_security_descriptor(u"F:\\w", fd).empty());
  const std::vector<uint8_t> through_fd = read_security_descriptor(u"G:\\w", fd);
  EXPECT_FALSE(through_fd.empty());
  EXPECT_EQ(through_fd, read_security_descriptor(u"G:\\w"));
  EXPECT_TRUE(read_security_descriptor(u"G:\\w", -1).empty());
  // The answer is kept for each device and drive, never for another setting of the drive:
  // with the settings swapped on the same device the answers swap too, the one asked last
  // before the swap (G) included.
  ::setenv("QR_DRIVES", ("F=" + folder_.path() + ";G=" + folder_.path() + ",acls=0").c_str(), 1);
  fs::reload_drive_map();
  EXPECT_TRUE(read_security_descriptor(u"G:\\w", fd).empty());
  EXPECT_EQ(read_security_descriptor(u"F:\\w", fd), through_fd);
  ::close(fd);
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
}

}  // namespace
}  // namespace qr::security
