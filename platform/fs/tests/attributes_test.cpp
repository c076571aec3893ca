#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/fs/attribute_store.h"
#include "platform/fs/dos_attrib_blob.h"
#include "platform/fs/file_ops.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_times.h"
#include "platform/fs/tests/drive_fixture.h"

namespace qr::fs {
namespace {

TEST(DosAttribBlob, WritesSambasVersionFourLayout) {
  dos_info info;
  info.attributes = attr_hidden | attr_archive;  // 0x22
  info.has_create_time = true;
  info.create_time = 0x01D2030405060708ull;
  const std::vector<uint8_t> expected = {
      '0', 'x', '2', '2', 0, 0,          // attributes as text, padded to 2
      4, 0, 4, 0, 0, 0,                  // version, union level, padded to 4
      0x11, 0, 0, 0,                     // valid: attributes and creation time
      0x22, 0, 0, 0,                     // attributes
      0, 0, 0, 0, 0, 0, 0, 0,            // itime
      8, 7, 6, 5, 4, 3, 0xD2, 0x01};     // creation time
  EXPECT_EQ(encode_dos_attrib(info), expected);
}

TEST(DosAttribBlob, ReadsEveryVersionAndRefusesGarbage) {
  auto u32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<uint8_t> t = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x01};
  const std::vector<uint8_t> z8(8, 0);
  struct Case {
    std::vector<uint8_t> blob;
    bool valid;
    uint32_t attributes;
    uint64_t created;
  };
  const uint64_t tv = 0x0177665544332211ull;
  const Case cases[] = {
      {{'0', 'x', '2', '1', 0}, true, 0x21, 0},                                  // text only
      {cat({{'0', 'x', '1', 0}, {1, 0, 1, 0}, u32(0x20), u32(0), z8, z8, t, z8}), true, 0x20, tv},
      {cat({{0, 0}, {3, 0, 3, 0, 0, 0}, u32(0x11), u32(0x02), u32(0), z8, z8, t, z8}), true, 0x02, tv},
      {cat({{0, 0}, {4, 0, 4, 0, 0, 0}, u32(0x01), u32(0x04), z8, t}), true, 0x04, 0},  // time not valid
      {cat({{'0', 'x', '2', '0', 0, 0}, {5, 0, 5, 0, 0, 0}, u32(0x11), u32(0x20), t}), true, 0x20, tv},
      {cat({{0, 0}, {6, 0, 6, 0, 0, 0}, u32(1), u32(1)}), false, 0, 0},                 // unknown version
      {cat({{0, 0}, {4, 0, 5, 0, 0, 0}, u32(1), u32(1), z8, t}), false, 0, 0},          // level mismatch
      {cat({{0, 0}, {4, 0, 4, 0, 0, 0}, u32(1), u32(1), z8}), false, 0, 0},             // cut short
      {{'0', 'x', '2', '1'}, false, 0, 0},                                       // no NUL
      {{}, false, 0, 0},
  };
  for (const Case& c : cases) {
    dos_info info;
    EXPECT_EQ(decode_dos_attrib(c.blob.data(), c.blob.size(), info), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(info.attributes, c.attributes);
    EXPECT_EQ(info.create_time, c.created);
  }
}

// Whether the entry at `path` (a link itself) has the extended attribute, and its value.
std::pair<bool, std::vector<uint8_t>> xattr(const std::string& path, const char* name) {
  std::vector<uint8_t> value(256);
  const ssize_t n = ::lgetxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : size_t(n));
  return std::make_pair(n >= 0, value);
}

class Attributes : public DriveFixture {
 protected:
  file_status status(std::u16string_view path) {
    file_status s;
    EXPECT_EQ(get_file_status(path, s), ok);
    return s;
  }
};

TEST_F(Attributes, NewFilesAndFoldersAsWindowsReportedThem) {
  write(d_ + "/new.txt", "hello");
  root_.make("d/folder");
  ::symlink("/etc/passwd", (d_ + "/link").c_str());
  EXPECT_EQ(status(u"D:\\new.txt").attributes, uint32_t(attr_archive));
  EXPECT_EQ(status(u"D:\\new.txt").size, 5u);
  EXPECT_EQ(status(u"D:\\folder").attributes, uint32_t(attr_directory));
  EXPECT_EQ(status(u"D:\\link").attributes & attr_reparse_point, uint32_t(attr_reparse_point));
  EXPECT_EQ(status(u"D:\\link").size, 11u);  // the link itself, never followed
  result error = ok;
  EXPECT_EQ(get_file_attributes(u"D:\\missing", &error), invalid_attributes);
  EXPECT_EQ(error, file_not_found);
}

TEST_F(Attributes, StoredBitsComeBackAndReadOnlyTakesTheWriteBits) {
  write(d_ + "/f", "x");
  const uint32_t wanted = attr_read_only | attr_hidden | attr_system | attr_not_indexed;
  ASSERT_EQ(set_file_attributes(u"D:\\f", wanted), ok);
  EXPECT_EQ(get_file_attributes(u"D:\\f"), wanted);
  struct stat st {};
  ASSERT_EQ(::stat((d_ + "/f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(delete_file(u"D:\\f"), access_denied);

  ASSERT_EQ(set_file_attributes(u"D:\\f", attr_normal), ok);
  EXPECT_EQ(get_file_attributes(u"D:\\f"), uint32_t(attr_normal));
  ASSERT_EQ(::stat((d_ + "/f").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(delete_file(u"D:\\f"), ok);
}

TEST_F(Attributes, ArchiveBitComesBackWhenTheContentChanges) {
  write(d_ + "/doc", "first");
  ASSERT_EQ(set_file_attributes(u"D:\\doc", attr_normal), ok);
  EXPECT_EQ(get_file_attributes(u"D:\\doc") & attr_archive, 0u);
  // Our own changes of times and attributes are not changes of content.
  ASSERT_EQ(set_file_times(u"D:\\doc", 0x01D0000000000000ull, 0x01D1000000000000ull,
                           0x01D2000000000000ull),
            ok);
  ASSERT_EQ(set_file_attributes(u"D:\\doc", attr_hidden), ok);
  EXPECT_EQ(get_file_attributes(u"D:\\doc"), uint32_t(attr_hidden));

  write(d_ + "/doc", "second, longer");
  EXPECT_EQ(get_file_attributes(u"D:\\doc"), uint32_t(attr_hidden | attr_archive));
}

TEST_F(Attributes, ArchiveBitComesBackWhenTheWriterPutsTheTimeBack) {
  write(d_ + "/same", "aaaa");
  ASSERT_EQ(set_file_times(u"D:\\same", 0, 0x01D2000000000000ull, 0x01D2000000000000ull), ok);
  ASSERT_EQ(set_file_attributes(u"D:\\same", attr_normal), ok);
  // The modification time put back by the writer (as copying tools do): the size still
  // tells the change.
  write(d_ + "/same", "bbbbb");
  ASSERT_EQ(set_file_times(u"D:\\same", 0, 0, 0x01D2000000000000ull), ok);
  EXPECT_NE(get_file_attributes(u"D:\\same") & attr_archive, 0u);
}

TEST_F(Attributes, AttributesAndCreationTimeSurviveACopyIntoAFreshFolder) {
  write(c_ + "/original", "payload");
  const file_time created = 0x01C5000000000000ull, accessed = 0x01D6000000000000ull,
                  written = 0x01D7000000000000ull;
  ASSERT_EQ(set_file_times(u"C:\\original", created, accessed, written), ok);
  ASSERT_EQ(set_file_attributes(u"C:\\original", attr_read_only | attr_hidden | attr_archive), ok);
  const file_status source = status(u"C:\\original");
  EXPECT_EQ(source.created, created);

  root_.make("d/fresh");
  write(d_ + "/fresh/copy", "payload");
  ASSERT_EQ(set_file_times(u"D:\\fresh\\copy", source.created, source.accessed, source.written), ok);
  ASSERT_EQ(set_file_attributes(u"D:\\fresh\\copy", source.attributes), ok);
  const file_status copy = status(u"D:\\fresh\\copy");
  EXPECT_EQ(copy.attributes, source.attributes);
  EXPECT_EQ(copy.created, created);
  EXPECT_EQ(copy.accessed, accessed);
  EXPECT_EQ(copy.written, written);
}

// A backup clears the archive bits of the files it stored with one status and one attribute
// read a file: each case ends as reading the attributes and writing them back without the bit
// leaves the same file (the other bits, the creation time, the mode, the record of the clear).
TEST_F(Attributes, ClearingTheArchiveBitEndsAsReadingAndWritingTheAttributes) {
  struct Case {
    const char* what;
    uint32_t attributes;  // set before (0: none stored)
    bool grown;           // the file changed after it was backed up
    bool cleared;
  };
  const Case cases[] = {
      {"never marked", 0, false, true},
      {"hidden and system", attr_hidden | attr_system | attr_archive, false, true},
      {"read-only", attr_read_only | attr_archive, false, true},
      {"changed since", attr_hidden | attr_archive, true, false},
      {"already clear", attr_hidden, false, false},
  };
  const file_time created = 0x01C5000000000000ull;
  int n = 0;
  for (const Case& c : cases) {
    const std::string one = "one" + std::to_string(n), two = "two" + std::to_string(n++);
    for (const std::string& name : {one, two}) {
      write(d_ + "/" + name, "body");
      if (c.attributes) {
        const std::u16string path = u"D:\\" + std::u16string(name.begin(), name.end());
        ASSERT_EQ(set_file_times(path, created, 0, 0), ok);
        ASSERT_EQ(set_file_attributes(path, c.attributes), ok);
      }
    }
    const std::u16string by_steps = u"D:\\" + std::u16string(one.begin(), one.end());
    const std::u16string at_once = u"D:\\" + std::u16string(two.begin(), two.end());
    const file_status backed_up = status(at_once), backed_up_by_steps = status(by_steps);
    if (c.grown) {
      for (const std::string& name : {one, two}) ::chmod((d_ + "/" + name).c_str(), 0644);
      write(d_ + "/" + one, "body, longer");
      write(d_ + "/" + two, "body, longer");
    }
    // The road the one read replaces.
    const file_status now = status(by_steps);
    const bool same =
        now.size == backed_up_by_steps.size && now.written == backed_up_by_steps.written;
    if (same && (now.attributes & attr_archive)) {
      const uint32_t kept = now.attributes & stored_attributes & ~uint32_t(attr_archive);
      ASSERT_EQ(set_file_attributes(by_steps, kept ? kept : uint32_t(attr_normal)), ok);
    }
    bool cleared = !c.cleared;
    ASSERT_EQ(clear_archive_attribute(
                  at_once,
                  [&](const struct stat& st) {
                    return uint64_t(st.st_size) == backed_up.size &&
                           from_timespec(st.st_mtim) == backed_up.written;
                  },
                  cleared),
              ok)
        << c.what;
    EXPECT_EQ(cleared, c.cleared) << c.what;
    const file_status a = status(by_steps), b = status(at_once);
    EXPECT_EQ(b.attributes, a.attributes) << c.what;
    // Files never marked have their own birth times.
    if (c.attributes) {
      EXPECT_EQ(b.created, created) << c.what;
    }
    EXPECT_EQ(xattr(d_ + "/" + two, dos_attrib_xattr), xattr(d_ + "/" + one, dos_attrib_xattr))
        << c.what;
    struct stat sa {}, sb {};
    ASSERT_EQ(::lstat((d_ + "/" + one).c_str(), &sa), 0);
    ASSERT_EQ(::lstat((d_ + "/" + two).c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode, sa.st_mode) << c.what;
    EXPECT_EQ(xattr(d_ + "/" + two, archive_record_xattr).first,
              xattr(d_ + "/" + one, archive_record_xattr).first)
        << c.what;
    if (c.cleared) {
      EXPECT_EQ(b.attributes & attr_archive, 0u) << c.what;
    }
  }
  // A link keeps no attributes here: it counts as cleared, and nothing is written on it.
  ::symlink("/etc/passwd", (d_ + "/link").c_str());
  bool cleared = false;
  ASSERT_EQ(clear_archive_attribute(u"D:\\link", [](const struct stat&) { return true; },
                                    cleared),
            ok);
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(xattr(d_ + "/link", dos_attrib_xattr).first);
}

// A clear takes the DOS information a listing read while the file's change time is still the
// one seen with it; a change of the attributes since (someone hid or unhid the file between the
// scan and the clear) moves that time, and what the file holds then is kept, not the listing's.
TEST_F(Attributes, ClearingTheArchiveBitKeepsAttributesChangedSinceTheListing) {
  struct Case {
    const char* what;
    uint32_t listed;  // the attributes when listed
    uint32_t later;   // set after the listing (0: none)
    uint32_t after;   // once cleared
  };
  const Case cases[] = {
      {"unchanged since", attr_hidden | attr_archive, 0, attr_hidden},
      {"hidden since", attr_archive, attr_hidden | attr_archive, attr_hidden},
      {"unhidden and made system since", attr_hidden | attr_archive, attr_system | attr_archive,
       attr_system},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "listed" + std::to_string(n++);
    const std::u16string path = u"D:\\" + std::u16string(name.begin(), name.end());
    write(d_ + "/" + name, "body");
    ASSERT_EQ(set_file_attributes(path, c.listed), ok) << c.what;
    const file_status listed = status(path);
    ASSERT_TRUE(listed.dos_record.read) << c.what;
    if (c.later) {
      ASSERT_EQ(set_file_attributes(path, c.later), ok) << c.what;
    }
    bool cleared = false;
    ASSERT_EQ(clear_archive_attribute(
                  entry_ref::at_path(d_ + "/" + name),
                  [&](const struct stat& st) { return uint64_t(st.st_size) == listed.size; },
                  cleared, nullptr, &listed.dos_record),
              ok)
        << c.what;
    EXPECT_TRUE(cleared) << c.what;
    EXPECT_EQ(status(path).attributes, c.after) << c.what;
  }
}

// The names of the entry's extended attributes.
std::vector<std::string> xattr_names(const std::string& path) {
  char names[1024];
  const ssize_t n = ::llistxattr(path.c_str(), names, sizeof names);
  std::vector<std::string> out;
  for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1)
    out.emplace_back(names + at);
  std::sort(out.begin(), out.end());
  return out;
}

// A file that has no record of DOS information is cleared by its archive mark alone: the one
// attribute a backup's clear writes on it (with the record as well, ext4 gives every such
// file a block of its own). The bit is set again by whatever changes the file after the mark,
// the attributes set to archived included, and kept by our own changes of its times and mode;
// a file that has a record, or needs one, keeps it.
TEST_F(Attributes, AFileWithoutARecordIsClearedByItsMarkAlone) {
  struct Case {
    const char* what;
    std::function<void(const std::string& host, const std::u16string& path)> after_clear;
    uint32_t attributes;  // then
    bool recorded = false;  // with a record of them
  };
  const auto nothing = [](const std::string&, const std::u16string&) {};
  const Case cases[] = {
      {"as cleared", nothing, attr_normal},
      {"written since",
       [this](const std::string& host, const std::u16string&) { write(host, "other"); },
       attr_archive},
      {"its mode changed since",
       [](const std::string& host, const std::u16string&) { ::chmod(host.c_str(), 0600); },
       attr_archive},
      {"set archived since",
       [](const std::string&, const std::u16string& path) {
         ASSERT_EQ(set_file_attributes(path, attr_archive), ok);
       },
       attr_archive},
      {"its times set by us since",
       [](const std::string&, const std::u16string& path) {
         ASSERT_EQ(set_file_times(path, 0, 0x01D6000000000000ull, 0x01D7000000000000ull), ok);
       },
       attr_normal},
      {"made read-only by us since",
       [](const std::string&, const std::u16string& path) {
         ASSERT_EQ(set_file_attributes(path, attr_read_only), ok);
       },
       attr_read_only, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "bare" + std::to_string(n++), host = d_ + "/" + name;
    const std::u16string path = u"D:\\" + std::u16string(name.begin(), name.end());
    write(host, "body");
    ASSERT_EQ(status(path).attributes, uint32_t(attr_archive)) << c.what;
    bool cleared = false;
    ASSERT_EQ(clear_archive_attribute(path, [](const struct stat&) { return true; }, cleared), ok);
    ASSERT_TRUE(cleared) << c.what;
    EXPECT_EQ(xattr_names(host), std::vector<std::string>{archive_record_xattr}) << c.what;
    c.after_clear(host, path);
    EXPECT_EQ(status(path).attributes, c.attributes) << c.what;
    EXPECT_EQ(xattr(host, dos_attrib_xattr).first, c.recorded) << c.what;
  }
  // A hidden file's record says more than the mark can: it is written as before.
  write(d_ + "/hidden", "body");
  ASSERT_EQ(set_file_attributes(u"D:\\hidden", attr_hidden | attr_archive), ok);
  bool cleared = false;
  ASSERT_EQ(
      clear_archive_attribute(u"D:\\hidden", [](const struct stat&) { return true; }, cleared),
      ok);
  EXPECT_EQ(xattr_names(d_ + "/hidden"),
            (std::vector<std::string>{dos_attrib_xattr, archive_record_xattr}));
  EXPECT_EQ(status(u"D:\\hidden").attributes, uint32_t(attr_hidden));
}

// Putting back a time keeps a cleared archive bit clear by writing its record again, asking the
// file's attributes unless the caller gives those it listed: a file listed with the bit set is
// not asked again, so its record stays as it was.
TEST_F(Attributes, ATimePutBackRenewsTheRecordOfAClearedBitAsListed) {
  struct Case {
    const char* what;
    uint32_t listed;
    bool renewed;
  };
  const Case cases[] = {
      {"not listed", 0, true},
      {"listed clear", attr_hidden, true},
      {"listed set", attr_hidden | attr_archive, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "f" + std::to_string(n++);
    const std::u16string path = u"D:\\" + std::u16string(name.begin(), name.end());
    write(d_ + "/" + name, "body");
    ASSERT_EQ(set_file_attributes(path, attr_hidden), ok);
    const std::vector<uint8_t> before = xattr(d_ + "/" + name, archive_record_xattr).second;
    ASSERT_EQ(before.size(), 24u);
    ASSERT_EQ(set_file_times(path, 0, 0x01D6000000000000ull, 0, c.listed), ok);
    EXPECT_EQ(status(path).accessed, 0x01D6000000000000ull) << c.what;
    EXPECT_EQ(xattr(d_ + "/" + name, archive_record_xattr).second != before, c.renewed) << c.what;
  }
}

// A restore stamps its new files through their descriptors: each must end as the path-based
// setters leave the same new file.
TEST_F(Attributes, StampingANewFileThroughItsDescriptorEndsAsByPath) {
  struct Case {
    uint32_t attributes;
    file_time created, accessed, written;
  };
  const file_time c = 0x01C5000000000000ull, a = 0x01D6000000000000ull, w = 0x01D7000000000000ull;
  const Case cases[] = {
      {attr_archive, 0, 0, 0},          {attr_archive, c, a, w},
      {0, 0, a, w},                     {attr_normal, c, 0, w},
      {attr_read_only | attr_hidden, c, a, w},
      {attr_read_only | attr_archive | attr_system, 0, a, 0},
      {attr_hidden | attr_not_indexed | attr_archive, c, a, w},
  };
  // Asked for the status or not: a restore that puts no descriptor on the file does not ask,
  // and the file must end the same. The mark is owed, not written, until mark_new_file: a
  // restore names the file in between, and the rename moves the change time the mark covers.
  enum class way { status_asked, status_unasked, renamed_before_mark };
  int i = 0;
  for (const way how : {way::status_asked, way::status_unasked, way::renamed_before_mark})
  for (const Case& k : cases) {
    const bool ask_status = how == way::status_asked;
    SCOPED_TRACE(i);
    const std::string name = "f" + std::to_string(i++);
    const std::string by_path = d_ + "/" + name + "p", by_fd = d_ + "/" + name + "d";
    write(by_path, "content");
    const std::u16string windows = u"D:\\" + std::u16string(name.begin(), name.end()) + u"p";
    // As a restore stamped by path: attributes written only when they differ.
    const uint32_t wanted = k.attributes ? k.attributes : uint32_t(attr_normal);
    if ((get_file_attributes(windows) & stored_attributes) != (wanted & stored_attributes)) {
      ASSERT_EQ(set_file_attributes(windows, wanted), ok);
    }
    ASSERT_EQ(set_file_times(windows, k.created, k.accessed, k.written), ok);

    const std::string made = how == way::renamed_before_mark ? by_fd + ".new" : by_fd;
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "content", 7), 7);
    struct stat after {};
    owed_mark owed;
    EXPECT_EQ(stamp_new_file(fd, k.attributes, k.created, k.accessed, k.written, owed,
                             ask_status ? &after : nullptr),
              ok);
    EXPECT_EQ(owed.owed, !(k.attributes & attr_archive));
    EXPECT_FALSE(xattr(made, archive_record_xattr).first);
    if (how == way::renamed_before_mark) {
      ASSERT_EQ(::rename(made.c_str(), by_fd.c_str()), 0);
    }
    EXPECT_EQ(mark_new_file(fd, owed), ok);
    ::close(fd);

    struct stat p {}, d {};
    ASSERT_EQ(::lstat(by_path.c_str(), &p), 0);
    ASSERT_EQ(::lstat(by_fd.c_str(), &d), 0);
    EXPECT_EQ(d.st_mode, p.st_mode);
    // The status handed back is the file's as it now stands.
    if (ask_status) {
      EXPECT_EQ(after.st_mode, d.st_mode);
      EXPECT_EQ(after.st_uid, d.st_uid);
      EXPECT_EQ(after.st_gid, d.st_gid);
      EXPECT_EQ(after.st_ino, d.st_ino);
    }
    if (k.written) {
      EXPECT_EQ(d.st_mtim.tv_sec, p.st_mtim.tv_sec);
      EXPECT_EQ(d.st_mtim.tv_nsec, p.st_mtim.tv_nsec);
    }
    if (k.accessed) {
      EXPECT_EQ(d.st_atim.tv_sec, p.st_atim.tv_sec);
    }
    EXPECT_EQ(xattr(by_fd, dos_attrib_xattr), xattr(by_path, dos_attrib_xattr));
    // The record holds the clock of its writing: only its presence and file part compare.
    const auto record_fd = xattr(by_fd, archive_record_xattr);
    const auto record_path = xattr(by_path, archive_record_xattr);
    EXPECT_EQ(record_fd.first, record_path.first);
    if (record_fd.first && record_path.first && k.written) {
      EXPECT_TRUE(std::equal(record_fd.second.begin(), record_fd.second.begin() + 16,
                             record_path.second.begin()));
    }
    const file_status from_path = status(windows);
    const file_status from_fd = status(u"D:\\" + std::u16string(name.begin(), name.end()) + u"d");
    EXPECT_EQ(from_fd.attributes, from_path.attributes);
    if (k.created) {
      EXPECT_EQ(from_fd.created, from_path.created);
    }
  }
}

TEST_F(Attributes, SambasOwnRecordIsRead) {
  write(d_ + "/samba", "x");
  dos_info info;
  info.attributes = attr_system;
  info.has_create_time = true;
  info.create_time = 0x01D5000000000000ull;
  const std::vector<uint8_t> blob = encode_dos_attrib(info);
  ASSERT_EQ(::setxattr((d_ + "/samba").c_str(), dos_attrib_xattr, blob.data(), blob.size(), 0), 0);
  const file_status s = status(u"D:\\samba");
  EXPECT_EQ(s.attributes, uint32_t(attr_system));  // cleared archive bit honoured
  EXPECT_EQ(s.created, info.create_time);
}

}  // namespace
}  // namespace qr::fs
