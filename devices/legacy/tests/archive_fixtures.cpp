/*
 * Builds a small tree with fixed content and times, then runs tar, cpio and dd in its folder to
 * make archives of it. The constructor must finish the tree first, as the archives are made on
 * request and then reused from disk. tape and listing both go through archive, so either can be
 * called first.
 */
#include "devices/legacy/tests/archive_fixtures.h"

#include <sys/stat.h>

#include <filesystem>

#include "devices/legacy/tests/fixture_tools.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::legacy::testing {
namespace {

// Even seconds: the item stream's DOS times hold two-second steps.
constexpr long tree_time = 1700000000;

// The i / 13 term keeps the pattern from repeating every 61 bytes: byte 0 is the seed, byte 61 is
// seed + 4. Values stay within seed to seed + 60, which is printable for both seeds used here.
std::string text_of(size_t size, char seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = char(seed + (i * 7 + i / 13) % 61);
  return data;
}

}  // namespace

archive_maker::archive_maker(const std::string& folder) : folder_(folder) {
  const std::string tree = folder_ + "/tree";
  std::filesystem::create_directories(tree + "/sub/deeper");
  write_file(tree + "/a.txt", "First file of the tree.\n");
  write_file(tree + "/empty", "");
  write_file(tree + "/sub/b.bin", text_of(70000, '!'));
  write_file(tree + "/sub/deeper/c.txt", text_of(513, 'A'));
  ::chmod((tree + "/a.txt").c_str(), 0640);
  ::chmod((tree + "/sub/b.bin").c_str(), 0604);
  ::chmod((tree + "/sub/deeper").c_str(), 0750);
  // Times are set after all entries exist, because creating an entry updates its directory's
  // modification time. a.txt gets 1700003602 and each later name 3602 seconds more, so every time
  // stays even.
  long t = tree_time;
  for (const char* name :
       {"a.txt", "empty", "sub/b.bin", "sub/deeper/c.txt", "sub/deeper", "sub", ""})
    set_modified(tree + "/" + name, t += 3602);
}

std::string archive_maker::content(const std::string& name) const {
  return qr::testing::read_file(folder_ + "/" + name);
}

std::string archive_maker::archive(archive_fixture kind) {
  const std::string dir = shell_quoted(folder_);
  const auto make = [&](const std::string& file, const std::string& command) {
    const std::string path = folder_ + "/" + file;
    if (!std::filesystem::exists(path)) run("cd " + dir + " && " + command);
    return path;
  };
  // find lists names in directory order, which varies between machines; sorting in the C locale
  // fixes the order of the cpio members.
  const std::string list = "find tree | LC_ALL=C sort | ";
  switch (kind) {
    case archive_fixture::tar_ustar:
      return make("ustar.tar", "tar --format=ustar -cf ustar.tar tree");
    case archive_fixture::tar_v7:
      return make("v7.tar", "tar --format=v7 -cf v7.tar tree");
    case archive_fixture::tar_swapped:
      // dd reads ustar.tar, so that archive has to exist before its bytes are swapped in pairs.
      archive(archive_fixture::tar_ustar);
      return make("swapped.tar", "dd if=ustar.tar of=swapped.tar conv=swab status=none");
    case archive_fixture::cpio_odc:
      return make("odc.cpio", list + "cpio --quiet -o -H odc > odc.cpio");
    case archive_fixture::cpio_bin:
      return make("bin.cpio", list + "cpio --quiet -o -H bin > bin.cpio");
    case archive_fixture::cpio_bin_swapped:
      archive(archive_fixture::cpio_bin);
      return make("swapped.cpio", "dd if=bin.cpio of=swapped.cpio conv=swab status=none");
  }
  return {};
}

std::string archive_maker::tape(archive_fixture kind) {
  const std::string file = archive(kind);
  const bool tar = kind == archive_fixture::tar_ustar || kind == archive_fixture::tar_v7 ||
                   kind == archive_fixture::tar_swapped;
  const std::string image = file + ".tap";
  // Unlike the archive, the image is written again on each call.
  run(python("simh_tape.py", std::string(tar ? "10240 " : "512 ") + shell_quoted(image) + " " +
                                 shell_quoted(file)));
  return image;
}

std::string archive_maker::listing(archive_fixture kind) {
  const std::string file = shell_quoted(archive(kind));
  switch (kind) {
    case archive_fixture::cpio_odc:
    case archive_fixture::cpio_bin:
      return run("cpio --quiet -itv -n < " + file);
    default:
      return run("TZ=UTC tar -tv --numeric-owner --full-time -f " + file);
  }
}

}  // namespace qr::legacy::testing
