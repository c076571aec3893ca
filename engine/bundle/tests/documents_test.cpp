// The properties record and the list document: their texts, their round trips, what other
// writers may put in them, and XML-significant characters in names and values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "engine/bundle/list_document.h"
#include "engine/bundle/properties_record.h"
#include "foundation/results.h"
#include "foundation/tests/zone_scope.h"
#include "platform/registry/tests/temp_folder.h"

namespace qr::bundle {
namespace {

// Pins the exact text that properties_write and list_xml_write produce, and gives properties_read
// and list_xml_read both that text and hand-made text. The record tests fill a file_info, write it
// and compare strings, or read it into a fresh file_info and compare fields; the list tests do the
// same with a dict. The sample built here has equal sizes, no short name and two of the four
// stamps, so the optional parts of a record have a case where they are left out. The tests share
// no state, but one pins the time zone for its own scope and one runs the external xmllint
// program, which has to be on the path.
file_info sample_file() {
  file_info info(u"report & notes.txt");
  info.size = bigint(uint64_t(1234));
  info.compressed_size = info.size;
  info.acl_size = 96;
  info.attributes = 0x1 | 0x20;
  info.modified.set(2026, 12, 14, 9, 30, 15);
  info.created.set(2025, 1, 2, 3, 4, 5);
  return info;
}

TEST(PropertiesRecord, TextOfAReadOnlyArchiveFile) {
  unistr text;
  properties_write(sample_file(), text);
  const std::string s = text.str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The prefix stops at the opening quote of the created stamp and leaves the stamp's own text
  // unchecked.
  EXPECT_EQ(s.rfind("<?xml version=\"1.0\"?>\n<properties>\n<name>report & notes.txt</name>\n"
                    "<attributes size=\"1234\" aclsize=\"96\"\n created=\"",
                    0),
            0u)
      << s;
  // Three parts are left out for different reasons: the sample has no short name, its compressed
  // size equals its size, and its accessed stamp was never set.
  EXPECT_EQ(s.find("<alias>"), std::string::npos);
  EXPECT_EQ(s.find("compressedsize"), std::string::npos);
  EXPECT_EQ(s.find("accessed"), std::string::npos);
  EXPECT_NE(s.find("\n modified=\""), std::string::npos);
  EXPECT_NE(s.find("\n readonly=\"1\"\n archive=\"1\"></attributes>\n"), std::string::npos) << s;
}

// Every line the record can have, byte for byte: the name and alias as they are but for what
// the reader would not give back (markup characters, quotes and line ends), a size beyond 64 bits
// (too long for the digit area: marked and cut), a compressed size, all four stamps and every bit.
TEST(PropertiesRecord, TextOfAFullRecord) {
  // The expected stamps end in +00:00, so the zone has to stay pinned until the record has been
  // written.
  const qr::testing::zone_scope utc("UTC");
  file_info info(u" <caf\u00e9> & \"quotes\"\n\t");
  info.set_short_name(u"CAFE~1");
  // 2 to the power 100 is 1267650600228229401496703205376, which has 31 digits. The record keeps
  // the last 22 behind a "!", so the leading 126765060 is lost and the text starts "!0228229".
  info.size = bigint(uint64_t(1)).shift_left(100);
  info.compressed_size = bigint(uint64_t(18446744073709551615u));
  info.acl_size = 4294967295u;
  info.created.set_filetime(133800000000000000);
  // One 100 ns tick past the start of 1970. The expected text shows a zero fraction, and the next
  // stamp's .1234567 comes out as .123000000: a stamp set from a file time keeps whole
  // milliseconds only.
  info.accessed.set_filetime(116444736000000001);
  info.modified.set_filetime(134101230151234567);
  // The last argument is in nanoseconds and is kept in full: the 5 appears as .000000005, unlike
  // the file times above.
  info.archived.set(1, 1, 1, 0, 0, 0, 5);
  // The bits stand in the order in which the record lists their flags, which is not numeric:
  // 0x4000 (encrypted) comes before 0x100 (temporary).
  info.attributes = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x100 | 0x200 | 0x400 | 0x800 |
                    0x1000;
  unistr text;
  properties_write(info, text);
  // In the name, the "&" followed by a space stays bare, as do the leading space and the tab,
  // while the line feed becomes a character reference.
  EXPECT_EQ(text.str(),
            "<?xml version=\"1.0\"?>\n<properties>\n"
            "<name> &lt;caf\xC3\xA9" "&gt; & &quot;quotes&quot;&#10;\t</name>\n"
            "<alias>CAFE~1</alias>\n"
            "<attributes size=\"!0228229401496703205376\" "
            "compressedsize=\"18446744073709551615\" aclsize=\"4294967295\"\n"
            " created=\"2024-12-30T02:40:00.000000000+00:00\"\n"
            " accessed=\"1970-01-01T00:00:00.000000000+00:00\"\n"
            " modified=\"2025-12-13T18:10:15.123000000+00:00\"\n"
            " archived=\"0001-01-01T00:00:00.000000005+00:00\"\n"
            " readonly=\"1\"\n hidden=\"1\"\n system=\"1\"\n directory=\"1\"\n archive=\"1\"\n"
            " encrypted=\"1\"\n temporary=\"1\"\n sparse=\"1\"\n reparsepoint=\"1\"\n"
            " compressed=\"1\"\n offline=\"1\"></attributes>\n");
}

TEST(PropertiesRecord, RoundTrip) {
  file_info info = sample_file();
  info.set_short_name(u"REPORT~1.TXT");
  // Different from the size, so the attribute is written and the reader has to take it instead of
  // falling back to the size.
  info.compressed_size = bigint(uint64_t(600));
  // Above 4294967295, so a size cut to 32 bits anywhere on the way would fail the comparison.
  info.size = bigint(uint64_t(5000000000));
  unistr text;
  properties_write(info, text);
  file_info back;
  ASSERT_EQ(properties_read(text, back), result_ok);
  EXPECT_EQ(unistr(back.name_view()), unistr(info.name_view()));
  EXPECT_EQ(unistr(back.short_name), u"REPORT~1.TXT");
  EXPECT_TRUE(bigint_equal(back.size, info.size));
  EXPECT_TRUE(bigint_equal(back.compressed_size, info.compressed_size));
  EXPECT_EQ(back.acl_size, 96u);
  EXPECT_EQ(back.attributes, info.attributes);
  EXPECT_EQ(back.modified.time_value(), info.modified.time_value());
  EXPECT_EQ(back.created.time_value(), info.created.time_value());
  // Stamps that were not set are missing from the text and have to come back unset, not as some
  // default date.
  EXPECT_FALSE(back.accessed.is_set());
  EXPECT_FALSE(back.archived.is_set());
}

TEST(PropertiesRecord, ReadsWhatOtherWritersPut) {
  // hidden="0" sets nothing, any value beginning with "1" sets its bit; no compressedsize
  // means the size.
  const unistr text(
      "<?xml version=\"1.0\"?>\n<properties>\n<name>  a.txt \n</name>\n"
      "<attributes size=\"77\" aclsize=\"0\"\n hidden=\"0\"\n system=\"1yes\"></attributes>\n");
  file_info back;
  ASSERT_EQ(properties_read(text, back), result_ok);
  // White space around the name, the line end included, is trimmed by the reader.
  EXPECT_EQ(unistr(back.name_view()), u"a.txt");
  // Only 0x4 (system) is set: "1yes" counts as set by its first character, and hidden="0" leaves
  // 0x2 clear.
  EXPECT_EQ(back.attributes, 0x4u);
  EXPECT_TRUE(bigint_equal(back.compressed_size, bigint(uint32_t(77))));
}

// A recorded value whose text is not what the value is, is damaged and named, whichever reader
// takes the record: a stamp outside the calendar or too late for any file (and left unset), a
// size that is no number, a flag that is neither set nor clear. A stamp in any of the shapes
// of the ISO form is none.
TEST(PropertiesRecord, DamagedValuesAreNamed) {
  // Ends inside the open quotes of the size attribute, so whatever is appended has to begin with
  // the size's value and its closing quote.
  const std::string head =
      "<?xml version=\"1.0\"?>\n<properties>\n<name>a.txt</name>\n<attributes size=\"";
  const std::string good = "2026-12-14T09:30:15.123456789+01:00";
  const auto modified = [&](const std::string& stamp) {
    return head + "77\" aclsize=\"0\"\n modified=\"" + stamp + "\"></attributes>\n";
  };
  const struct {
    const char* label;
    std::string text;
    damaged_values damaged;
  } cases[] = {
      {"a stamp as written", modified(good), {}},
      {"a stamp without its zone", modified("2026-12-14T09:30:15.5"), {}},
      {"a stamp of a day", modified("2026-12-14"), {}},
      {"the leap day of a leap year", modified("2024-02-29T00:00:00.000000000-05:30"), {}},
      {"day 39", modified("2026-12-39T09:30:15.123456789+01:00"), {"modified"}},
      {"hour 92", modified("2026-12-14T92:30:15.123456789+01:00"), {"modified"}},
      {"second 1x", modified("2026-12-14T09:30:1x.123456789+01:00"), {"modified"}},
      {"garbage after a day digit", modified("2026-12-1\x01T09:30:15.123456789+01:00"),
       {"modified"}},
      {"year 2917", modified("2917-12-14T09:30:15.123456789+01:00"), {"modified"}},
      {"the leap day of another year", modified("2025-02-29T09:30:15.123456789+01:00"),
       {"modified"}},
      {"month 13", modified("2026-13-14T09:30:15.123456789+01:00"), {"modified"}},
      {"a zone of 31 hours", modified("2026-12-14T09:30:15.123456789+31:00"), {"modified"}},
      {"ten digits of fraction", modified("2026-12-14T09:30:15.1234567890+01:00"), {"modified"}},
      {"an empty stamp", modified(""), {"modified"}},
      {"a size that is no number", head + "7a\" aclsize=\"0\"></attributes>\n", {"size"}},
      {"an ACL size that is no number", head + "77\" aclsize=\"-1\"></attributes>\n",
       {"aclsize"}},
      {"a compressed size that is no number",
       head + "77\" compressedsize=\"\" aclsize=\"0\"></attributes>\n", {"compressedsize"}},
      {"a flag neither set nor clear",
       head + "77\" aclsize=\"0\"\n hidden=\"x\"\n system=\"1yes\"></attributes>\n", {"hidden"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    file_info back;
    // Starts with an entry in it, so the cases that expect an empty list also prove that the
    // reader clears what the caller passed in.
    damaged_values damaged{"left over"};
    // Damage does not fail the read: the result is still result_ok, and the list of names is the
    // only report of it.
    ASSERT_EQ(properties_read(unistr(c.text.c_str()), back, &damaged), result_ok);
    EXPECT_EQ(damaged, c.damaged);
    // The stamp is expected to be set only if the text has one and it is not named as damaged. The
    // size and flag cases carry no modified stamp, so there it has to stay unset.
    EXPECT_EQ(back.modified.is_set(), c.text.find("modified") != std::string::npos &&
                                          std::find(c.damaged.begin(), c.damaged.end(),
                                                    "modified") == c.damaged.end());
  }
}

TEST(ListDocument, TextRoundTripAndLaterEntriesWin) {
  dict entries;
  entries.set("device", unistr("disk://D:\\Sets\\R&D <new>.qk7"));
  // An empty value is still an entry: it is written as an empty element and has to be found again
  // after reading, not dropped.
  entries.set("opened", unistr(""));
  entries.set("lasterr", unistr("Aborted by user"));
  unistr text;
  list_xml_write(entries, text);
  // Entries come out in the order they were set, not sorted: "opened" stands before "lasterr".
  // Here the "&" in "R&D" is escaped.
  EXPECT_EQ(text.str(),
            "<?xml version=\"1.0\"?>\n<list>\n"
            "<k n=\"device\">disk://D:\\Sets\\R&amp;D &lt;new&gt;.qk7</k>\n"
            "<k n=\"opened\"></k>\n<k n=\"lasterr\">Aborted by user</k>\n</list>\n");
  dict back;
  ASSERT_EQ(list_xml_read(text, back), result_ok);
  EXPECT_EQ(back.find("device")->value(), "disk://D:\\Sets\\R&D <new>.qk7");
  EXPECT_EQ(back.find("lasterr")->value(), "Aborted by user");
  EXPECT_TRUE(back.find("opened")->value().empty());

  dict twice;
  // The second "a" replaces the first, and the plain spaces around its 2 are trimmed. The text has
  // no XML declaration, and the reader does without it.
  list_xml_read(unistr("<list>\n<k n=\"a\">1</k>\n<k n=\"a\"> 2 </k>\n</list>\n"), twice);
  EXPECT_EQ(twice.find("a")->value(), "2");
}

TEST(ListDocument, PassesXmllint) {
  dict entries;
  entries.set("device", unistr("disk://D:\\Sets\\Tom & Jerry.qk7"));
  // The quote in the name would end the n attribute early if written bare. The value's outer
  // spaces and line end have to survive a reader that trims plain ones, so the writer cannot leave
  // them as they are.
  entries.set("quote\"name", unistr("  padded \"value\"\n"));
  unistr text;
  list_xml_write(entries, text);
  qr::testing::temp_folder folder;
  const std::string path = folder.path() + "/list.xml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint opens it.
  std::ofstream(path) << text.str();
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0) << text.str();
  dict back;
  list_xml_read(text, back);
  EXPECT_EQ(back.find("device")->value(), "disk://D:\\Sets\\Tom & Jerry.qk7");
  // Stops the test here if the name did not survive, since the next line dereferences the pointer.
  ASSERT_NE(back.find("quote\"name"), nullptr);
  EXPECT_EQ(back.find("quote\"name")->value(), "  padded \"value\"\n");
}

}  // namespace
}  // namespace qr::bundle
