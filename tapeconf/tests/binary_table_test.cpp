// The binary table image, read back by an independent reader (Python's struct module) at the
// documented offsets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "foundation/tests/temp_drive.h"
#include "tapeconf/binary_table.h"

namespace qr {
namespace {

// Prints every field of an image, following its pointers; checks that the string area holds
// the texts back to back in the documented order and that the last 100 bytes are padding.
constexpr char reader_script[] = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
u32 = lambda at: struct.unpack_from('<I', data, at)[0]
i32 = lambda at: struct.unpack_from('<i', data, at)[0]
base, fd, nd, fc, nc, fm, nm, fs = struct.unpack_from('<8I', data, 0)
def text(ptr):
    at = ptr - base
    return data[at:data.index(b'\0', at)].decode('utf-8')
def fixed(at, size):
    return data[at:at + size].split(b'\0')[0].decode('utf-8')
def mode(ptr):
    if ptr == 0: return 'none'
    off = ptr - base - fm
    assert off % 20 == 0 and 0 <= off < 20 * nm, ptr
    return 'mode%d' % (off // 20)
order = []
print('header base=%d drives=%d@%d changers=%d@%d modes=%d@%d strings@%d size=%d' %
      (base, nd, fd - base, nc, fc - base, nm, fm - base, fs - base, len(data)))
for i in range(nd):
    at = fd - base + 120 * i
    name, status = u32(at), u32(at + 4)
    level, btype, mn, mx, best, bs, opts, cname, unit, first, cur, addr, local = \
        struct.unpack_from('<iiiiiiIIiIIii', data, at + 64)
    order.append((name, len(text(name)) + 1))
    if cname: order.append((cname, len(text(cname)) + 1))
    print('drive%d name=%s status=%d vendor=%s model=%s rev=%s remote=%s level=%d type=%d '
          'min=%d max=%d best=%d bs=%d options=%#x changer=%s unit=%d first=%s current=%s '
          'address=%#08x local=%d' % (i, text(name), status, fixed(at + 8, 10),
          fixed(at + 18, 18), fixed(at + 36, 6), fixed(at + 42, 20), level, btype, mn, mx,
          best, bs, opts, text(cname) if cname else '-', unit, mode(first), mode(cur),
          addr & 0xffffffff, local))
    m = first
    while m:
        mat = m - base
        flags, mname, mbytes, count, nxt = struct.unpack_from('<5I', data, mat)
        order.append((mname, len(text(mname)) + 1))
        order.append((mbytes, count))
        print('  %s flags=%d name=%s bytes=%s next=%s' % (mode(m), flags, text(mname),
              data[mbytes - base:mbytes - base + count].hex(), mode(nxt)))
        m = nxt
for i in range(nc):
    at = fc - base + 344 * i
    name, status, opts = struct.unpack_from('<3I', data, at)
    level, addr, local = struct.unpack_from('<iii', data, at + 68)
    order.append((name, len(text(name)) + 1))
    emap = data[at + 80:at + 336]
    print('changer%d name=%s status=%d options=%#x vendor=%s model=%s rev=%s remote=%s level=%d '
          'address=%#08x local=%d map=%s type=%d' % (i, text(name), status, opts,
          fixed(at + 12, 10), fixed(at + 22, 18), fixed(at + 40, 6), fixed(at + 46, 20), level,
          addr & 0xffffffff, local, 'ff' if emap == b'\xff' * 256 else emap.hex(),
          i32(at + 336)))
at = fs - base
for ptr, length in order:
    assert ptr - base == at, ('string out of order', ptr, at)
    at += length
assert at == len(data) - 100, ('string area size', at, len(data))
assert data[-100:] == b'\0' * 100
print('strings in order, padding 100')
)PY";

// Each test writes its table to the temporary drive and compares the image with plain text. The
// Windows paths on C: and the names given to host() and get() meet in the same folder.
class BinaryTable : public qr::testing::temp_drive_test {
 protected:
  // Runs the script on one image and returns what it printed, for comparison as a single string.
  std::string read_back(const std::string& name) {
    const std::string script = host("reader.py");
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before Python opens it.
    std::ofstream(script) << reader_script;
    // Error output joins the normal output. A failed assertion in the script therefore shows up as
    // a traceback in the returned text and breaks the comparison, although the exit status is not
    // looked at.
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + host(name) + "' 2>&1").c_str(), "r");
    std::string out;
    char chunk[512];
    // Appends by count, not as a C string, so a chunk needs no ending null. A count of 0 ends the
    // loop.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
    return out;
  }
};

// The smallest image: 8 header fields of 4 bytes make 32, and 100 bytes of padding bring it to
// 132. With no records, the four areas start at the same offset, 32.
TEST_F(BinaryTable, EmptyTableIsHeaderAndPadding) {
  drive_table t(user_table);
  t.set_file_name("C:\\drives.xml");
  // 1 means written and 0 means failed, the reverse of table_editor::save().
  ASSERT_EQ(write_binary_table(t), 1);
  const std::string image = get("drives.btb");
  ASSERT_EQ(image.size(), 132u);
  EXPECT_EQ(read_back("drives.btb"),
            "header base=0 drives=0@32 changers=0@32 modes=0@32 strings@32 size=132\n"
            "strings in order, padding 100\n");
}

// Fills nearly every field with its own value, so that a field written at a wrong offset shows in
// the text. The second drive keeps its defaults, to show how absent values are stored.
TEST_F(BinaryTable, TwoDrivesAndAChangerReadFieldByField) {
  drive_table t(user_table);
  tape_drive_entry a;
  a.name = "HP Ultrium [00.02.00]";
  a.flags = entry_matched;
  a.vendor = "HP";
  a.model = "Ultrium 3-SCSI";
  a.revision = "G54W";
  a.remote_id = "backup01";
  a.scsi_level = 3;
  a.type = block_variable_preferred;
  a.min_block = 1;
  a.max_block = 16777215;
  a.best_block = 65536;
  a.block_size = 0;
  a.options = option_qfa | option_alts | option_9trk;
  // The name is stored twice in the string area: here for the drive and again for the changer
  // itself.
  a.changer_name = "Library";
  a.changer_unit = 1;
  // Three modes check the chain of next pointers. The one without bytes still needs a pointer to
  // the running position in the string area, because the script checks the place of a text of
  // length 0 too.
  a.configs = {{false, "Low", {0x00, 0x00, 0x10, 0x08, 0x42}},
               {true, "Empty", {}},
               {false, "Default", {0xFF}}};
  // The current mode is not the first one, so the two pointers of the drive must differ: mode0 and
  // mode1.
  a.current = 1;
  a.address = 0x000200;
  a.local_address = 0;
  // Its changer and mode pointers are 0 and take no room in the string area. Block size, unit and
  // addresses come out as -1.
  tape_drive_entry b;  // no modes, no changer, nothing set
  b.name = "Bare";
  t.add_drive(a);
  t.add_drive(b);
  media_changer_entry c;
  c.name = "Library";
  c.vendor = "ADIC";
  c.model = "Scalar 24";
  c.revision = "310A";
  c.scsi_level = 2;
  c.options = changer_barcode | changer_unload;
  c.address = 0x000300;
  c.local_address = 0;
  c.type = changer_hp_unique;
  t.add_changer(c);
  t.set_file_name("C:\\drives.xml");
  ASSERT_EQ(write_binary_table(t), 1);
  // Header and padding 132, two drives 240, one changer 344 and three modes 60 make 776. The first
  // drive's texts and mode bytes add 54, each text counted with its ending null, then "Bare" adds
  // 5 and the changer's name 8: 843 in all.
  EXPECT_EQ(get("drives.btb").size(), 132u + 2 * 120 + 344 + 3 * 20 +
                                          (22 + 8 + 4 + 5 + 6 + 0 + 8 + 1) + 5 + 8);
  // The offsets follow from the sizes: drives at 32, the changer at 32 + 240 = 272, modes at 272 +
  // 344 = 616, strings at 616 + 60 = 676. The strings take 67 bytes, which leaves 100 up to 843.
  EXPECT_EQ(read_back("drives.btb"),
            "header base=0 drives=2@32 changers=1@272 modes=3@616 strings@676 size=843\n"
            "drive0 name=HP Ultrium [00.02.00] status=1 vendor=HP model=Ultrium 3-SCSI "
            "rev=G54W remote=backup01 level=3 type=4 min=1 max=16777215 best=65536 bs=0 "
            "options=0x221 changer=Library unit=1 first=mode0 current=mode1 "
            "address=0x000200 local=0\n"
            "  mode0 flags=0 name=Low bytes=0000100842 next=mode1\n"
            "  mode1 flags=1 name=Empty bytes= next=mode2\n"
            "  mode2 flags=0 name=Default bytes=ff next=none\n"
            "drive1 name=Bare status=0 vendor= model= rev= remote= level=0 type=0 min=0 max=0 "
            "best=0 bs=-1 options=0x0 changer=- unit=-1 first=none current=none "
            "address=0xffffffff local=-1\n"
            "changer0 name=Library status=0 options=0x5 vendor=ADIC model=Scalar 24 rev=310A "
            "remote= level=2 address=0x000300 local=0 map=ff type=2\n"
            "strings in order, padding 100\n");
}

// Covers a drive that has modes while its current position is unset. The image is checked in
// memory here, without a file or the script.
TEST_F(BinaryTable, ModesWithoutACurrentOneLeaveOnlyThatPointerEmpty) {
  drive_table t(user_table);
  tape_drive_entry d;
  d.name = "D";
  d.configs = {{false, "Only", {1, 2}}};
  t.add_drive(d);
  const std::vector<uint8_t> image = binary_table_image(t);
  // After the fixed 132 come one drive, one mode, then "D" with its null (2), "Only" with its null
  // (5) and the two mode bytes: 281.
  ASSERT_EQ(image.size(), 132u + 120 + 20 + 2 + 5 + 2);
  // Puts four bytes together with the lowest first, the byte order the script reads with.
  auto u32 = [&](size_t at) {
    return uint32_t(image[at] | image[at + 1] << 8 | image[at + 2] << 16 | image[at + 3] << 24);
  };
  // In the drive record 64 bytes of name, status and fixed texts come first, then nine 4-byte
  // fields, so this pointer is at 100 and the current mode's at 104. The mode lies behind the
  // header and one drive: 32 + 120 = 152.
  EXPECT_EQ(u32(32 + 100), 152u);  // first mode
  EXPECT_EQ(u32(32 + 104), 0u);    // no current mode
}

TEST_F(BinaryTable, ImageLandsBesideTheTableEvenInADottedFolder) {
  ASSERT_EQ(::mkdir(host("tables.d").c_str(), 0700), 0);
  drive_table t(user_table);
  // The file name has no extension, but its folder has a dot. If the last dot of the whole path
  // were taken for the extension, the image would land at tables.btb, which is what the stat below
  // rules out.
  t.set_file_name("C:\\tables.d\\drives");
  ASSERT_EQ(write_binary_table(t), 1);
  EXPECT_EQ(get("tables.d/drives.btb").size(), 132u);
  struct stat st {};
  EXPECT_NE(::stat(host("tables.btb").c_str(), &st), 0);

  // Without a file name there is no place for the image, and the call reports 0.
  drive_table unnamed(user_table);
  EXPECT_EQ(write_binary_table(unnamed), 0);
}

TEST_F(BinaryTable, UnwritableFolderLeavesNoFile) {
  drive_table t(user_table);
  t.set_file_name("C:\\missing\\drives.xml");
  // The failed write must not have created the folder either.
  EXPECT_EQ(write_binary_table(t), 0);
  struct stat st {};
  EXPECT_NE(::stat(host("missing").c_str(), &st), 0);
}

}  // namespace
}  // namespace qr
