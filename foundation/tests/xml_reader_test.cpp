#include "foundation/xml_reader.h"

#include <gtest/gtest.h>

#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/results.h"
#include "foundation/tests/xml_test_support.h"
#include "foundation/xml_tokenizer.h"

namespace qr {
namespace {

using testing::event_recorder;
using testing::string_source;
using events = std::vector<std::string>;

// The events between start and end, the parse result and why the parse stopped.
events parse_events(const std::string& input, int* result = nullptr, size_t chunk = 0,
                    xml_failure* why = nullptr) {
  string_source source(input, chunk);
  event_recorder recorder;
  const int r = xml_parse(source, recorder);
  if (result) *result = r;
  if (why) *why = recorder.failure();
  EXPECT_EQ(recorder.events.front(), "start");
  EXPECT_EQ(recorder.events.back(), "end");
  return events(recorder.events.begin() + 1, recorder.events.end() - 1);
}

std::string utf16(const std::u16string& text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char low = char(unit & 0xFF), high = char(unit >> 8);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

struct Case {
  const char* what;
  std::string input;
  events expected;
};

// Well-formed documents and the dialect: what each construct gives.
TEST(XmlReader, EventTable) {
  const std::vector<Case> cases = {
      {"nested text and an empty element",
       "<a>x<b/>y</a>",
       {"S a", "T x", "S b", "E ", "T y", "E a"}},
      {"declaration: start without end",
       "<?xml version=\"1.0\"?><r/>",
       {"S xml version=1.0", "S r", "E "}},
      {"quoted value keeps inner and trailing blanks, not leading ones",
       "<a t=\"  x  y \">",
       {"S a t=x  y "}},
      {"unquoted values; apostrophes are plain characters; bare attribute",
       "<a x=1 y='2' z>",
       {"S a x=1 y='2' z="}},
      {"words of an attribute name are joined", "<a b c=1>", {"S a bc=1"}},
      {"an empty quoted value ends at the blank after it",
       "<a x=\"\" y=\"2\">",
       {"S a x= y=2"}},
      {"blanks before a quoted value are skipped", "<a x=  \"1\" y=2>", {"S a x=1 y=2"}},
      {"references are not resolved",
       "<a>x &amp; y &#38; AT&T;</a>",
       {"S a", "T x &amp; y &#38; AT&T;", "E a"}},
      {"double quotes vanish from text", "<a>say \"hi\"</a>", {"S a", "T say hi", "E a"}},
      {"white space between elements is text",
       "<r> <a/> </r>",
       {"S r", "T  ", "S a", "E ", "T  ", "E r"}},
      {"line ends separate attributes", "<a\nx=\"1\"\r\ny=\"2\">", {"S a x=1 y=2"}},
      {"line ends in text read as blanks", "<a>1\r\n2</a>", {"S a", "T 1  2", "E a"}},
      {"comment: first word and attributes",
       "<!-- hello world --><a/>",
       {"S hello world=", "S a", "E "}},
      {"declaration closed by !>", "<!foo bar!><a/>", {"S foo bar=", "S a", "E "}},
      {"a < inside CDATA begins markup", "<a><![CDATA[x<y]]></a>", {"S a", "E a"}},
      {"DOCTYPE is never closed", "<!DOCTYPE r><r>t</r>", {"S r", "T t", "E r"}},
      {"text outside the markup is not reported", "junk<a/>tail", {"S a", "E "}},
      {"closers outside their markup are dropped",
       "<a>1 > 2 ]]> 3 --> 4 ?> 5 !></a>",
       {"S a", "T 1  2  3  4  5 ", "E a"}},
      {"end tags are not matched", "<a></b>", {"S a", "E b"}},
      {"element names and text are UTF-8, attribute values bytes",
       "<\xC3\xA4 x=\"\xC3\xA9\">\xC3\xBC</\xC3\xA4>",
       {"S \xC3\xA4 x=\\xC3\\xA9", "T \xC3\xBC", "E \xC3\xA4"}},
      {"four-byte characters arrive whole",
       "<a>\xF0\x9F\x98\x80!</a>",
       {"S a", "T \xF0\x9F\x98\x80!", "E a"}},
      {"bytes after a lead byte are not examined", "<a>\xE3</a>", {"S a"}},
      {"a lone continuation byte is dropped", "<a>\x80x</a>", {"S a", "T x", "E a"}},
      {"NUL bytes add nothing", std::string("<a>x\0y</a>", 10), {"S a", "T xy", "E a"}},
      {"an empty-element tag inside an end tag is dropped", "<r></a/>x</r>", {"S r", "E r"}},
      {"fewer than two bytes is an empty document", "<", {}},
  };
  for (const Case& c : cases) {
    int result = -99;
    EXPECT_EQ(parse_events(c.input, &result), c.expected) << c.what;
    EXPECT_EQ(result, result_ok) << c.what;
  }
}

// Truncated documents end where the input ends: no error, nothing invented.
TEST(XmlReader, TruncatedInput) {
  const std::vector<Case> cases = {
      {"inside an attribute value", "<a x=\"1", {}},
      {"inside text", "<a>text", {"S a"}},
      {"inside a nested start tag", "<a><b", {"S a"}},
      {"inside a comment", "<a/><!-- x", {"S a", "E "}},
      {"inside a multi-byte character", "<a>x</a><b>\xF0\x9F", {"S a", "T x", "E a", "S b"}},
  };
  for (const Case& c : cases) {
    int result = -99;
    EXPECT_EQ(parse_events(c.input, &result), c.expected) << c.what;
    EXPECT_EQ(result, result_ok) << c.what;
  }
}

// UTF-16 input with a mark gives the events of its UTF-8 form, surrogate pairs included.
TEST(XmlReader, Utf16InputMatchesUtf8) {
  const std::u16string text = u"<?xml version=\"1.0\"?>\r\n<r a=\"b\">Grüße \U0001F600 €<e/></r>";
  const events expected = parse_events(unistr(text).str());
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(expected[1], "T   ");  // the line end after the declaration
  EXPECT_EQ(expected[3], "T Grüße \U0001F600 €");
  EXPECT_EQ(parse_events(utf16(text, false)), expected);
  EXPECT_EQ(parse_events(utf16(text, true)), expected);
}

TEST(XmlReader, OddLastByteOfUtf16CountsWithZero) {
  EXPECT_EQ(parse_events(utf16(u"<a>x</a>", false) + "<"), (events{"S a", "T x", "E a"}));
  // "<" and 0 make one unit: the markup begins and the text before it is reported.
  EXPECT_EQ(parse_events(utf16(u"<a>x", false) + "<"), (events{"S a", "T x"}));
}

// A source that delivers a few bytes per read is read to its end.
TEST(XmlReader, ShortReadsDoNotEndTheInput) {
  std::string doc = "<r>";
  for (int i = 0; i < 3000; ++i) doc += "<k n=\"" + std::to_string(i) + "\">v</k>";
  doc += "</r>";
  EXPECT_EQ(parse_events(doc, nullptr, 7), parse_events(doc));
  EXPECT_EQ(parse_events(doc, nullptr, 7).size(), 3u * 3000 + 2);
}

// Hostile input: an error result, never a crash, and no event after the fault.
TEST(XmlReader, OverlongTokensMakeTheDocumentMalformed) {
  const size_t huge = xml_tokenizer::max_token + 1;
  const std::vector<Case> cases = {
      {"a huge name", "<a>" + std::string(huge, 'x') + "</a>", {"S a"}},
      {"a huge run of blanks", "<a>" + std::string(huge, ' ') + "</a>", {"S a"}},
      {"a huge run of line ends", "<a>" + std::string(huge, '\n') + "</a>", {"S a"}},
      {"a huge entity", "<a>&" + std::string(huge, 'x') + ";</a>", {"S a"}},
      {"a huge element name", "<" + std::string(huge, 'e') + ">", {}},
  };
  for (const Case& c : cases) {
    int result = -99;
    xml_failure why = xml_failure::none;
    EXPECT_EQ(parse_events(c.input, &result, 0, &why), c.expected) << c.what;
    EXPECT_EQ(result, result_malformed) << c.what;
    EXPECT_EQ(why, xml_failure::token_too_long) << c.what;
  }
  // The longest allowed token still passes.
  int result = -99;
  xml_failure why = xml_failure::handler;
  parse_events("<a>" + std::string(xml_tokenizer::max_token, 'x') + "</a>", &result, 0, &why);
  EXPECT_EQ(result, result_ok);
  EXPECT_EQ(why, xml_failure::none);
}

TEST(XmlReader, TooManyOpenMarkupConstructs) {
  std::string open;
  for (int i = 0; i < max_open_markup - 1; ++i) open += "<!DOCTYPE d>";
  int result = -99;
  EXPECT_EQ(parse_events(open + "<a/>", &result), (events{"S a", "E "}));
  EXPECT_EQ(result, result_ok);
  xml_failure why = xml_failure::none;
  EXPECT_EQ(parse_events(open + "<!DOCTYPE d><a/>", &result, 0, &why), events{});
  EXPECT_EQ(result, result_malformed);
  EXPECT_EQ(why, xml_failure::markup_too_deep);
  // Stray "<" in text never close either.
  why = xml_failure::none;
  EXPECT_EQ(parse_events("<r>" + std::string(200, '<') + "</r>", &result, 0, &why),
            events{"S r"});
  EXPECT_EQ(result, result_malformed);
  EXPECT_EQ(why, xml_failure::markup_too_deep);
}

// Element nesting costs the reader nothing: end tags are not matched.
TEST(XmlReader, DeepNestingIsReadInConstantSpace) {
  std::string doc;
  for (int i = 0; i < 100000; ++i) doc += "<a>";
  int result = -99;
  EXPECT_EQ(parse_events(doc, &result).size(), 100000u);
  EXPECT_EQ(result, result_ok);
}

// Random bytes, markup-heavy noise and mutations of a real document: no crash, and every
// parse ends with start ... end and a result the interface names.
TEST(XmlReader, GarbageNeverCrashes) {
  std::mt19937 random(20260101);
  const std::string alphabet = "<>/?!-[]=\"'& \t\r\nab\x80\xC3\xE3\xF0\xFE\xFF";
  const std::string real =
      "<?xml version=\"1.0\"?><dataset><key name=\"a\">v&amp;w</key>"
      "<!-- c --><![CDATA[x]]><!DOCTYPE z></dataset>";
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const size_t length = random() % 400;
    for (size_t i = 0; i < length; ++i) {
      switch (round % 3) {
        case 0:
          input.push_back(char(random() & 0xFF));
          break;
        case 1:
          input.push_back(alphabet[random() % alphabet.size()]);
          break;
        default:
          input = real, input[random() % real.size()] = char(random() & 0xFF);
          break;
      }
    }
    int result = -99;
    parse_events(input, &result);
    EXPECT_TRUE(result == result_ok || result == result_malformed) << round;
  }
}

// Constructs without an end arrive through construct_start, tags through element_start; a
// tag inside a comment is still a tag, and the comment's end is still the comment (named as
// the dialect names it: by the last name read).
TEST(XmlReader, ConstructsAreToldApartFromElements) {
  struct kinds : event_recorder {
    void element_start(const unistr& name, const xml_attr*) override {
      events.push_back("element " + shown(name));
    }
    void construct_start(const unistr& name, const xml_attr*) override {
      events.push_back("construct " + shown(name));
    }
  } handler;
  string_source source(
      "<?xml v?><!DOCTYPE d><r><!-- c <a> y --><![CDATA[t]]><!x !><e/></r>");
  EXPECT_EQ(xml_parse(source, handler), result_ok);
  EXPECT_EQ(handler.events, (events{"start", "construct xml", "element r", "element a",
                                    "construct a", "construct t", "construct x", "element e",
                                    "E ", "E r", "end"}));
}

// A handler that calls fail() stops the parse.
TEST(XmlReader, HandlerCanStopTheParse) {
  struct stopper : event_recorder {
    void element_start(const unistr& name, const xml_attr* first) override {
      event_recorder::element_start(name, first);
      if (name.view() == u"b") fail();
    }
  } handler;
  string_source source("<a><b><c/></b></a>");
  EXPECT_EQ(xml_parse(source, handler), result_malformed);
  EXPECT_EQ(handler.events, (events{"start", "S a", "S b", "end"}));
  EXPECT_EQ(handler.failure(), xml_failure::handler);
  // The flag is cleared for the next parse.
  string_source again("<a/>");
  handler.events.clear();
  EXPECT_EQ(xml_parse(again, handler), result_ok);
}

// Parses run side by side: one held in the middle (a member's long script being checked)
// keeps no other from running to its end.
TEST(XmlReader, AParseHeldInTheMiddleHoldsNoOther) {
  std::promise<void> first_inside, release_first;
  struct blocking : event_recorder {
    std::promise<void>* inside;
    std::future<void> release;
    void element_start(const unistr& name, const xml_attr* first) override {
      event_recorder::element_start(name, first);
      inside->set_value();
      release.wait();
    }
  } first;
  first.inside = &first_inside;
  first.release = release_first.get_future();

  std::thread a([&] {
    string_source s("<a/>");
    xml_parse(s, first);
  });
  first_inside.get_future().wait();
  event_recorder second;
  string_source s("<b/>");
  EXPECT_EQ(xml_parse(s, second), result_ok);
  EXPECT_EQ(second.events, (events{"start", "S b", "E ", "end"}));
  release_first.set_value();
  a.join();
  EXPECT_EQ(first.events, (events{"start", "S a", "E ", "end"}));
}

}  // namespace
}  // namespace qr
