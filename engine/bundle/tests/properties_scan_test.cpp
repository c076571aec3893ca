// The quick reader of properties records against the XML reader path: for records as written
// and for every other text, properties_read must give what the XML reader path gives.

#include "engine/bundle/properties_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/bundle/properties_record.h"
#include "foundation/results.h"
#include "foundation/tests/zone_scope.h"

namespace qr::bundle {
namespace {

// Every part of the stamp is compared beside the instant itself, so two stamps that name the same
// moment but differ in zone, daylight flag or weekday still count as different. The trace adds the
// stamp's name to a failure, as all four stamps come through here.
void expect_same_stamp(const datetime& a, const datetime& b, const char* which) {
  SCOPED_TRACE(which);
  EXPECT_EQ(a.time_value(), b.time_value());
  EXPECT_EQ(a.year(), b.year());
  EXPECT_EQ(a.month(), b.month());
  EXPECT_EQ(a.day(), b.day());
  EXPECT_EQ(a.hour(), b.hour());
  EXPECT_EQ(a.minute(), b.minute());
  EXPECT_EQ(a.second(), b.second());
  EXPECT_EQ(a.nanoseconds(), b.nanoseconds());
  EXPECT_EQ(a.daylight(), b.daylight());
  EXPECT_EQ(a.zone(), b.zone());
  EXPECT_EQ(a.weekday(), b.weekday());
  EXPECT_EQ(a.day_of_year(), b.day_of_year());
}

// The checks are of the EXPECT kind, so one run reports every field that differs and not just the
// first. Short names are compared as string views, which compares their text.
void expect_same_info(const file_info& a, const file_info& b) {
  EXPECT_EQ(a.name_view(), b.name_view());
  EXPECT_EQ(std::u16string_view(a.short_name), std::u16string_view(b.short_name));
  expect_same_stamp(a.created, b.created, "created");
  expect_same_stamp(a.accessed, b.accessed, "accessed");
  expect_same_stamp(a.modified, b.modified, "modified");
  expect_same_stamp(a.archived, b.archived, "archived");
  EXPECT_EQ(a.size, b.size);
  EXPECT_EQ(a.compressed_size, b.compressed_size);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.acl_size, b.acl_size);
  EXPECT_EQ(a.spare_size, b.spare_size);
  for (size_t i = 0; i < std::size(a.spare_words); ++i)
    EXPECT_EQ(a.spare_words[i], b.spare_words[i]);
}

// properties_read and the XML reader path agree on the text, result and every field; answers
// whether the quick reader took the text.
bool expect_both_paths_agree(const unistr& text) {
  // The whole text goes into each failure message, since the callers pass many texts through this
  // one place.
  SCOPED_TRACE(text.str());
  file_info quick, general;
  // Whatever was in the record before must not show through either.
  quick.set_name(u"stale");
  // Only quick is filled beforehand. general starts as a fresh record, so a field that
  // properties_read fails to reset shows up as a difference in expect_same_info.
  quick.attributes = 0x7;
  quick.modified.set(2001, 2, 3, 4, 5, 6);
  // The list of damaged values gets a stale entry on one side for the same reason: the comparison
  // below holds only if properties_read clears the list it is given.
  damaged_values quick_damaged{"stale"}, general_damaged;
  EXPECT_EQ(properties_read(text, quick, &quick_damaged),
            properties_read_xml(text, general, &general_damaged));
  expect_same_info(quick, general);
  EXPECT_EQ(quick_damaged, general_damaged);
  // properties_read does not tell which reader did the work, so properties_scan is called once
  // more by itself on a record of its own. Its answer is what the callers check.
  file_info scanned;
  return properties_scan(text.view(), scanned);
}

// A record with the stamps accessed and archived left unset and both sizes equal at 1234. Tests
// that need the other cases change the record they get back.
file_info sample(const char16_t* name) {
  file_info info(name);
  info.size = bigint(uint64_t(1234));
  info.compressed_size = info.size;
  info.acl_size = 96;
  info.attributes = 0x1 | 0x20;
  // The count is in 100-ns ticks, so its last seven digits are a fraction of 0.1234567 seconds.
  // The created stamp ends in zeros and falls on a whole second, which covers both forms.
  info.modified.set_filetime(134101230151234567);
  info.created.set_filetime(133800000000000000);
  return info;
}

// A name as readers give it back: blanks and tabs, which go in as they are, trimmed from its
// ends.
std::u16string trimmed(std::u16string_view name) {
  // For "  padded  " the first other character is at 2 and the last at 7, so 7 - 2 + 1 = 6
  // characters stay. A name that is empty or all blanks has no first one and returns early, so the
  // second search is bound to find something.
  const size_t first = name.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  return std::u16string(name.substr(first, name.find_last_not_of(u" \t") - first + 1));
}

// Going through the real writer keeps the tests tied to the text it produces now, not to a copy of
// it kept here.
unistr written(const file_info& info) {
  unistr text;
  properties_write(info, text);
  return text;
}

// Each record is written, read on both paths and compared with what went in. Agreement alone would
// not be enough, as both readers could lose the same thing, so the name is checked against the
// original too.
TEST(PropertiesScan, TakesWrittenRecordsAndAgreesWithTheXmlReader) {
  std::vector<file_info> infos;
  for (const char16_t* name :
       {u"report & notes.txt", u"a<b>c\"d'e.txt", u"&amp; literally", u"caf\u00e9 \u4e2d\u6587.doc",
        u"smile \U0001F600.png", u"  padded  ", u"\t tabbed\t", u"", u"-->]]>?>!>/>",
        u"=equals= 'single' /slash/", u"\uFFFD\uFFFE\uFFFF", u"x"})
    infos.push_back(sample(name));
  file_info full = sample(u"everything");
  full.set_short_name(u"EVERYT~1");
  // Here the compressed size differs from the size, unlike in sample(), so the two cannot be mixed
  // up unnoticed.
  full.compressed_size = bigint(uint64_t(77));
  // This is 2^64 - 1, and the ACL size below is 2^32 - 1: the largest values of 64 and 32 bits,
  // where a reader that adds up digits in too narrow a type would wrap.
  full.size = bigint(uint64_t(18446744073709551615u));
  full.acl_size = 4294967295u;
  full.accessed.set_filetime(116444736000000000 + 1);  // 1970-01-01 00:00:00.0000001 UTC
  // Nine digits of nanoseconds are finer than the 100-ns ticks of a file time, so this stamp is
  // set by its parts.
  full.archived.set(1, 1, 1, 0, 0, 0, 999999999);
  // Eleven bits, 0x5F37 together, the same set from which the random records further down draw.
  full.attributes = 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;
  infos.push_back(full);
  file_info bare(u"bare");
  infos.push_back(bare);  // no stamps, no attributes, size 0
  file_info long_name;
  long_name.set_name(std::u16string(300, u'&'));
  infos.push_back(long_name);
  file_info alias_only = sample(u"aliased");
  alias_only.set_short_name(u"A&B<C>\"D\"");
  infos.push_back(alias_only);

  for (const file_info& info : infos) {
    const unistr text = written(info);
    // Names go in as they are: the quick reader leaves to the XML reader only those holding
    // a tab, which no name from the drive map holds.
    const std::u16string_view name = info.name_view(), alias(info.short_name);
    // Name and alias are joined before the search because a tab in either one is enough to send
    // the record to the XML reader.
    const bool plain = std::u16string(name).append(alias).find(u'\t') == std::u16string::npos;
    // The expectation works both ways: a plain record that the quick reader refuses fails here
    // just as a record with a tab that it accepts. A silent fall back to the slower path is
    // therefore noticed.
    EXPECT_EQ(expect_both_paths_agree(text), plain);
    file_info back;
    ASSERT_EQ(properties_read(text, back), result_ok);
    EXPECT_EQ(back.name_view(), trimmed(name));
  }
}

// Tabs are written as they are: the quick reader leaves the raw tab to the XML reader, which
// reads the name back all the same.
TEST(PropertiesScan, LeavesRawControlCharactersToTheXmlReader) {
  // U+0001 is not a character XML 1.0 allows, yet the name has to come back with both it and the
  // tab in place. Both stand inside the name, so trimming the ends does not touch them.
  const unistr text = written(sample(u"in\tside\u0001"));
  EXPECT_FALSE(expect_both_paths_agree(text));
  file_info back;
  ASSERT_EQ(properties_read(text, back), result_ok);
  EXPECT_EQ(back.name_view(), u"in\tside\u0001");
}

// Which reader takes a text does not matter here, so the answer of expect_both_paths_agree is
// dropped. A new odd text can be added without working out its expected result, because the XML
// reader path supplies it.
TEST(PropertiesScan, OtherTextsGiveWhatTheXmlReaderGives) {
  // Neither head nor tail closes the properties element; one document below adds the closing tag.
  // The tail starts with the ">" of the attributes tag, so each document can put its own
  // attributes in front of it.
  const std::string head = "<?xml version=\"1.0\"?>\n<properties>\n";
  const std::string tail = "></attributes>\n";
  const std::string stamp = "2026-12-14T09:30:15.123456789+00:00";
  const std::vector<std::string> documents = {
      // Spacing and line ends of other writers.
      head + "<name>  a.txt \n</name>\n<attributes size=\"77\" aclsize=\"0\"" + tail,
      head + "<name>a.txt</name>\r\n<attributes size=\"77\" aclsize=\"0\"" + tail,
      head + "<name>a.txt</name>\n<attributes  size=\"77\" aclsize=\"0\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n  created=\"" + stamp +
          "\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=77 aclsize=0" + tail,
      "<?xml version=\"1.0\" ?>\n<properties>\n<name>a.txt</name>\n<attributes size=\"1\" "
      "aclsize=\"0\"" +
          tail,
      // Other orders, values and names.
      head + "<name>a.txt</name>\n<attributes aclsize=\"5\" size=\"77\"" + tail,
      head +
          "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n hidden=\"0\"\n "
          "system=\"1yes\"" +
          tail,
      head +
          "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n archive=\"1\"\n "
          "readonly=\"1\"" +
          tail,
      head + "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n modified=\"" + stamp +
          "\"\n created=\"" + stamp + "\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n created=\"\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n created=\"garbage\"" +
          tail,
      head +
          "<name>a.txt</name>\n<attributes size=\"77\" aclsize=\"0\"\n "
          "created=\"2026-13-45T99:99:99\"" +
          tail,
      head + "<name>a.txt</name>\n<attributes size=\"\" compressedsize=\"\" aclsize=\"\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"0077\" compressedsize=\"12\" aclsize=\"007\"" +
          tail,
      head +
          "<name>a.txt</name>\n<attributes size=\"340282366920938463463374607431768211457\" "
          "aclsize=\"4294967297\"" +
          tail,
      head + "<name>a.txt</name>\n<attributes size=\"-5\" aclsize=\"0x10\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"1\" aclsize=\"0\" extra=\"1\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail + "</properties>\n",
      head +
          "<name>a.txt</name>\n<alias>A~1.TXT</alias>\n<alias>B~1.TXT</alias>\n<attributes "
          "size=\"1\" aclsize=\"0\"" +
          tail,
      head + "<alias>A~1.TXT</alias>\n<name>a.txt</name>\n<attributes size=\"1\" aclsize=\"0\"" +
          tail,
      head + "<name>a.txt</name>\n<name>b.txt</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<attributes size=\"1\" aclsize=\"0\"" + tail,
      head +
          "<name>a.txt</name>\n<alias>way too long an alias</alias>\n<attributes size=\"1\" "
          "aclsize=\"0\"" +
          tail,
      // References and characters the writer never leaves bare.
      head + "<name>a &#65;&#x42; &unknown; & &amp</name>\n<attributes size=\"1\" aclsize=\"0\"" +
          tail,
      head + "<name>a > b \" c</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name>a \"quoted\" b</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name> a.txt </name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name>a --> b ]]> c</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name>a<!-- note -->b</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name><![CDATA[x]]></name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name>a\fb</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      head + "<name>" + std::string(400, 'n') + "</name>\n<attributes size=\"1\" aclsize=\"0\"" +
          tail,
      head + "<name>&#32;</name>\n<attributes size=\"1\" aclsize=\"0\"" + tail,
      // Broken ones.
      head + "<name>a.txt</name>\n<attributes size=\"1 aclsize=\"0\"" + tail,
      head + "<name>a.txt</name>\n<attributes size=\"1\" aclsize=\"0\"",
      head + "<name>a.txt",
      "",
      "<",
      "not xml at all",
  };
  for (const std::string& document : documents) expect_both_paths_agree(unistr(document.c_str()));

  // Texts that UTF-8 cannot carry as they are: lone surrogates and a NUL.
  const std::u16string start = u"<?xml version=\"1.0\"?>\n<properties>\n<name>";
  const std::u16string end = u"</name>\n<attributes size=\"1\" aclsize=\"0\"></attributes>\n";
  // The first literal is split because a hex escape takes all hex digits that follow, and "b" is
  // one. The name with the NUL gives its length of 3, as the constructor would otherwise stop
  // after "a". Passing a view below keeps that length.
  for (const std::u16string& name :
       {std::u16string(u"a\xD800"
                       u"b"),
        std::u16string(u"a\xDC00"), std::u16string(u"\xD83D"), std::u16string(u"a\0b", 3)})
    expect_both_paths_agree(unistr(std::u16string_view(start + name + end)));
  // A document far longer than any record.
  expect_both_paths_agree(unistr(std::u16string_view(start + std::u16string(40000, u'&') + end)));
}

// Cuts run from the empty text to the one lacking just its last character, and the quick reader
// must refuse them all. Accepting a cut text could pass off a shortened record as a whole one.
TEST(PropertiesScan, EveryTruncationGivesWhatTheXmlReaderGives) {
  // Reserved characters, quotes and a non-ASCII letter in the name make some of the cuts fall in
  // the middle of whatever they are written as.
  file_info info = sample(u"trunc & <cated> \"name\" \u00e9");
  info.set_short_name(u"TRUNC~1");
  info.compressed_size = bigint(uint64_t(10));
  // With these two, all four stamps are set, so cuts also fall inside each of them.
  info.accessed.set_filetime(133900000000000000);
  info.archived.set_filetime(133950000000000000);
  info.attributes = 0x4 | 0x10 | 0x1000;
  const unistr text = written(info);
  for (size_t length = 0; length < text.size(); ++length)
    EXPECT_FALSE(expect_both_paths_agree(unistr(text.view().substr(0, length))));
}

// A tab stays bare in the record, which the quick reader leaves to the XML reader.
bool has_tab(std::u16string_view name) { return name.find(u'\t') != std::u16string_view::npos; }

// The zone is held by a member, so it is set before the test body starts and lasts until the
// fixture is destroyed, also when an ASSERT leaves the body early.
class PropertiesRoundTrip : public ::testing::TestWithParam<const char*> {
 protected:
  qr::testing::zone_scope zone_{GetParam()};
};

// Random records survive a write and a quick read, and the XML reader path reads the same.
TEST_P(PropertiesRoundTrip, RandomRecords) {
  // The fixed seed gives the same records on every run with the same standard library, so a
  // failure can be repeated.
  std::mt19937_64 random(1214);
  // The entries are strings because the last one takes two UTF-16 units. Line ends are in the list
  // though only tabs send a record to the XML reader: the checks below need them to pass the quick
  // reader and to survive at a name's ends.
  const std::u16string_view alphabet[] = {
      u"a", u"Z", u"0", u"9",  u" ",      u".",      u"_",      u"-",
      u"&", u"<", u">", u"\"", u"'",      u"\t",     u"\n",     u"\r",
      u"#", u";", u"=", u"/",  u"\u00e9", u"\u4e2d", u"\uFFFF", u"\U0001F600"};
  // Gives 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest size_t.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  // File times from 1980 to 2100, to the 100-ns tick.
  std::uniform_int_distribution<uint64_t> when(119600064000000000u, 157469184000000000u);
  for (int i = 0; i < 2000; ++i) {
    file_info info;
    std::u16string name;
    // One to 40 pieces, so a name is never empty and has at most 80 units.
    for (size_t n = 1 + pick(40); n > 0; --n) name += alphabet[pick(std::size(alphabet))];
    info.set_name(name);
    if (pick(4) == 0) {  // the first characters, never half a surrogate pair
      size_t cut = std::min<size_t>(name.size(), 12);
      // If the unit at 12 is the second half of a pair, its first half is at 11, so the cut moves
      // to 11. A cut at the very end of the name cannot split a pair.
      if (cut < name.size() && name[cut] >= 0xDC00 && name[cut] <= 0xDFFF) --cut;
      info.set_short_name(name.substr(0, cut));
    }
    // Shifting by 0 to 63 spreads the sizes over all magnitudes: 0 keeps the full 64 bits, 63
    // leaves 0 or 1. Without it nearly all values would be huge. A shift by 64 would be undefined.
    info.size = bigint(uint64_t(random() >> pick(64)));
    info.compressed_size = pick(3) == 0 ? bigint(uint64_t(random() >> pick(64))) : info.size;
    info.acl_size = uint32_t(random() >> pick(64));
    for (datetime file_info::*stamp :
         {&file_info::created, &file_info::accessed, &file_info::modified, &file_info::archived})
      if (pick(5) != 0) (info.*stamp).set_filetime(when(random));
    // Bits outside this set are masked off, because the attributes are expected back unchanged
    // below.
    info.attributes = uint32_t(random()) & (0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x4000 | 0x100 | 0x200 |
                                            0x400 | 0x800 | 0x1000);
    const unistr text = written(info);
    EXPECT_EQ(expect_both_paths_agree(text),
              !has_tab(info.name_view()) && !has_tab(info.short_name))
        << text.str();
    file_info back;
    ASSERT_EQ(properties_read(text, back), result_ok);
    EXPECT_EQ(back.name_view(), trimmed(info.name_view()));
    EXPECT_EQ(std::u16string_view(back.short_name), trimmed(info.short_name));
    EXPECT_EQ(back.size, info.size);
    EXPECT_EQ(back.acl_size, info.acl_size);
    EXPECT_EQ(back.attributes, info.attributes);
    for (datetime file_info::*stamp :
         {&file_info::created, &file_info::accessed, &file_info::modified, &file_info::archived}) {
      // Stamps are compared by their calendar parts, which is what the record's text carries.
      // Unset stamps go through the same checks and must come back unset.
      const datetime &got = back.*stamp, &put = info.*stamp;
      EXPECT_EQ(got.is_set(), put.is_set());
      EXPECT_EQ(got.nanoseconds(), put.nanoseconds());
      // Three parts are packed into one number, so 5 July 2031 becomes 20310705 and a failure
      // shows the whole date at once. The time below is packed the same way.
      EXPECT_EQ(got.year() * 10000 + got.month() * 100 + got.day(),
                put.year() * 10000 + put.month() * 100 + put.day());
      EXPECT_EQ(got.hour() * 10000 + got.minute() * 100 + got.second(),
                put.hour() * 10000 + put.minute() * 100 + put.second());
      // The local time of an hour that daylight saving repeats names either instant.
      EXPECT_NEAR(double(got.time_value()), double(put.time_value()), 3600);
    }
  }
}

// UTC has no daylight saving and Berlin has, so the random stamps also fall into summer time and
// into the hours around its changes.
INSTANTIATE_TEST_SUITE_P(Zones, PropertiesRoundTrip, ::testing::Values("UTC", "Europe/Berlin"),
                         [](const auto& zone_param) {
                           // Test names may hold only letters, digits and underscores, so
                           // "Europe/Berlin" becomes "Europe_Berlin".
                           std::string name = zone_param.param;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace qr::bundle
