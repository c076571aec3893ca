// bndlegacy as the engine sees it: loaded by file name, `operation` looked up by name, '?'
// sent first, then items handed over in a transport record.

#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/bundle/transport_record.h"
#include "plugins/legacy/tests/duv_fixture.h"

namespace {

// The engine's message function as the plug-in finds it in the process: this test program
// exports it in the engine's place.
std::vector<std::string>& engine_messages() {
  // The vector is built on first use, so a message finds it ready however early it is sent. It
  // lives as long as the program and is shared by every test, so a test that compares it must
  // clear it first.
  static std::vector<std::string> texts;
  return texts;
}

}  // namespace

// C linkage keeps the name unmangled and default visibility keeps it open to a lookup by name. The
// record is ignored; the text must not be null, because a string is built from it.
extern "C" __attribute__((visibility("default"))) void QrTransportMessage(
    qr::bundle::BUNDLE_TRANSPORT_S*, const char* text) {
  engine_messages().emplace_back(text);
}

namespace qr::legacyset {
namespace {

using bundle::BUNDLE_TRANSPORT_S;
using testing::duv_fixture;
using testing::listing_mismatch;
using testing::make_fixture;
using testing::read_text;
using testing::readable_fixtures;

using operation_fn = int (*)(BUNDLE_TRANSPORT_S*);
using main_duv_fn = int (*)(const char*, int);
using pdbg_fn = int (*)(const char*, ...);

// Each test loads the library anew, looks up its three entry points and sends '?' before its own
// requests. Requests share one record, t_, so a test can read there what the last one left behind.
class legacy_plugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here with a
    // dlerror text and not in the middle of a test. RTLD_LOCAL keeps its names out of later
    // lookups.
    handle_ = dlopen(QR_LEGACY_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    operation_ = reinterpret_cast<operation_fn>(dlsym(handle_, "operation"));
    main_duv_ = reinterpret_cast<main_duv_fn>(dlsym(handle_, "main_duv"));
    pdbg_ = reinterpret_cast<pdbg_fn>(dlsym(handle_, "duv_pdbg"));
    ASSERT_TRUE(operation_ != nullptr && main_duv_ != nullptr && pdbg_ != nullptr);
    EXPECT_EQ(call('?', ""), 0);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no handle to close.
    if (handle_ != nullptr) dlclose(handle_);
  }

  int call(int op, const std::string& path) {
    // Clearing the whole record first means that whatever stands in it afterwards comes from this
    // request alone.
    std::memset(&t_, 0, sizeof t_);
    t_.op = op;
    bundle::set_field(t_.path, path.c_str());
    return operation_(&t_);
  }

  // The listing of a restore request for the item path.
  std::string listing_of(const duv_fixture& f, const std::string& item) {
    const std::string out = f.folder + "/listing.txt";
    pdbg_(("!file=" + out + "!").c_str());
    // The check does not return on failure, so the printer's file is still closed by the next call
    // before the text is read back.
    EXPECT_EQ(call('R', item), 0);
    pdbg_("!~file!");
    return read_text(out);
  }

  void* handle_ = nullptr;
  operation_fn operation_ = nullptr;
  main_duv_fn main_duv_ = nullptr;
  pdbg_fn pdbg_ = nullptr;
  BUNDLE_TRANSPORT_S t_{};
};

TEST_F(legacy_plugin, BindWritesItsTagAndOtherCodesAreNotHandled) {
  // No request has followed the '?' of SetUp, so the record still holds its answer.
  EXPECT_STREQ(t_.tag, "$duv$duv://");
  // Most of these codes are direct neighbours of handled ones: 62 and 64 of '?' (63), 65 and 67 of
  // 'B' (66), 81 and 83 of 'R' (82), 85 and 87 of 'V' (86).
  for (int op : {62, 64, 65, 67, 75, 81, 83, 85, 87, 0, -1}) EXPECT_EQ(call(op, "duv://a"), 1) << op;
  EXPECT_EQ(call('V', "duv://a"), 0);
}

TEST_F(legacy_plugin, BackupClaimsOnlyItsOwnScheme) {
  const struct {
    const char* path;
    int result;
  } cases[] = {{"duv://a", 0}, {"$duv$duv://a", 0}, {"file://a", 1}, {"duv:a", 1}, {"nocolon", 1},
               {"$duv", 1}};
  for (const auto& c : cases) {
    engine_messages().clear();
    EXPECT_EQ(call('B', c.path), c.result) << c.path;
    // Only an item of its own gets the plug-in's message.
    const std::vector<std::string> expected =
        c.result == 0 ? std::vector<std::string>{"(Legacy DUV File Reader)\n"} : std::vector<std::string>{};
    EXPECT_EQ(engine_messages(), expected) << c.path;
  }
}

class listing_run : public legacy_plugin, public ::testing::WithParamInterface<const char*> {};

TEST_P(listing_run, ListsEachFileOfTheManifest) {
  const duv_fixture f = make_fixture(GetParam());
  const std::string text = listing_of(f, "$duv$duv://" + f.set_path);
  EXPECT_EQ(listing_mismatch(text, f), "") << text;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, listing_run, ::testing::ValuesIn(readable_fixtures));

// The listing run looks for directory copies in "~/index"; no root is set up inside the
// library, so that is the folder "index" of the current one.
TEST_F(legacy_plugin, ListingFindsTheDirectoryCopyInTheIndexFolder) {
  // The current folder belongs to the whole process, so it is put back before the listing is
  // checked; a failed check then cannot leave later tests in the fixture's folder.
  const duv_fixture f = make_fixture("extended_copy");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(f.folder.c_str()), 0);
  const std::string text = listing_of(f, "duv://" + f.set_path);
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(listing_mismatch(text, f), "") << text;
}

TEST_F(legacy_plugin, ListingShowsSmallAndEmptyFilesExactly) {
  const duv_fixture f = make_fixture("dos");
  const std::string text = listing_of(f, "duv://" + f.set_path);
  // The number in braces is the length, 3 for the bytes 'a', 'b' and 0x10, the last shown as an
  // escape. The empty file has neither a length nor contents after its name.
  EXPECT_NE(text.find("{(2)\"C:\\DOCS\\README.TXT\"}{3}[\"ab\\x10\"]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("{(2)\"C:\\DOCS\\EMPTY.DAT\"}\n"), std::string::npos) << text;
}

TEST_F(legacy_plugin, DamagedSetsEndTheRunAndTheRequestStillSucceeds) {
  for (const char* name : {"damaged_truncated", "damaged_missing_next", "damaged_signature"}) {
    const duv_fixture f = make_fixture(name);
    const std::string text = listing_of(f, "duv://" + f.set_path);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the listing begins with that text.
    EXPECT_EQ(text.rfind("UNIQ: ", 0), 0u) << name;
  }
  EXPECT_EQ(call('R', "duv:///nonexistent/SET.DUV"), 0);
}

TEST_F(legacy_plugin, ReadingCreatesNothing) {
  const duv_fixture f = make_fixture("dos");
  const std::string missing = f.folder + "/new/folder/";
  // Two forms are tried, a file in a missing folder and a path that ends in the folder itself.
  // Both succeed, and the parent "new" must still be absent.
  EXPECT_EQ(call('R', "duv://" + missing + "SET.DUV"), 0);
  EXPECT_EQ(call('R', "duv://" + missing), 0);
  EXPECT_NE(access((f.folder + "/new").c_str(), F_OK), 0);
}

TEST_F(legacy_plugin, StandAloneListingStopsEarlyWhenAsked) {
  const duv_fixture f = make_fixture("dos");
  const std::string out = f.folder + "/main.txt";
  pdbg_(("!file=" + out + "!").c_str());
  EXPECT_EQ(main_duv_(f.set_path.c_str(), 1), 0);
  pdbg_("!~file!");
  const std::string text = read_text(out);
  EXPECT_NE(text.find("<stop early>\n"), std::string::npos);
  EXPECT_EQ(text.find("README"), std::string::npos);
}

TEST_F(legacy_plugin, StandAloneListingHasNoDepthAndAContentsPreview) {
  const duv_fixture f = make_fixture("dos");
  const std::string out = f.folder + "/main.txt";
  pdbg_(("!file=" + out + "!").c_str());
  EXPECT_EQ(main_duv_(f.set_path.c_str(), 0), 0);
  pdbg_("!~file!");
  EXPECT_NE(read_text(out).find("{\"C:\\DOCS\\README.TXT\"}{3}contents:\"ab\\x10\"...\n"),
            std::string::npos)
      << read_text(out);
}

TEST_F(legacy_plugin, PrinterPrintsNothingWithoutADestinationAndStoresNoCount) {
  EXPECT_EQ(pdbg_("plain text"), 0);
  const duv_fixture f = make_fixture("dos");
  const std::string out = f.folder + "/printer.txt";
  pdbg_(("!file=" + out + "!").c_str());
  int count = 12345;
  // The pointer must be consumed although nothing is stored through it, or %d would not get its 7.
  // The file then holds "ab7", and of the two marked texts just the one for 3, which "!+3!"
  // switched on.
  pdbg_("a%nb%d", &count, 7);
  pdbg_("!+3!");
  pdbg_("!@3!shown");
  pdbg_("!@4!hidden");
  pdbg_("!~file!");
  EXPECT_EQ(count, 12345);
  EXPECT_EQ(read_text(out), "ab7shown");
}

}  // namespace
}  // namespace qr::legacyset
