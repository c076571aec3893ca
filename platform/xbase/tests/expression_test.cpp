// dBASE expressions: values over a row, text comparison, refused expressions, sort keys and
// their orders, joined tables, and every filter and sort order the system's tables use.

#include "platform/xbase/expression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expr_eval.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/sort_key.h"
#include "platform/xbase/table.h"
#include "platform/xbase/tests/test_support.h"

namespace qr::xbase {
namespace {

// A layout from "NAME TYPE WIDTH[.DECIMALS] ..." (e.g. "REC_ID C 8 DEC N 8.2 FLAG L 1").
record_layout layout_of(const std::string& spec) {
  std::istringstream in(spec);
  std::vector<dbf::descriptor> descriptors;
  std::string name, type, width;
  uint16_t length = 1;
  while (in >> name >> type >> width) {
    dbf::descriptor d;
    d.name = name;
    d.type = type[0];
    d.length = uint8_t(std::stoi(width));
    const size_t dot = width.find('.');
    d.decimals = dot == std::string::npos ? 0 : uint8_t(std::stoi(width.substr(dot + 1)));
    length = uint16_t(length + d.length);
    descriptors.push_back(d);
  }
  record_layout layout;
  EXPECT_EQ(record_layout::from_descriptors(descriptors, length, layout), code::success) << spec;
  return layout;
}

// One row: columns set from texts (numbers as their text).
struct test_row {
  explicit test_row(const record_layout& l) : layout(&l), bytes(l.blank_row()) {}
  test_row& set(const std::string& column, const std::string& text) {
    const field_info& f = layout->field(layout->find(column));
    if (f.is_numeric() && !text.empty()) {
      double d = 0;
      EXPECT_EQ(parse_number(text, d), code::success) << text;
      EXPECT_EQ(put_number(f, bytes, d), code::success) << text;
    } else {
      put_text(f, bytes, text);
    }
    return *this;
  }
  row_view view() const { return row_view{layout, bytes}; }

  const record_layout* layout;
  std::vector<uint8_t> bytes;
};

// Several tables joined: each alias is one source, the first the expression's own table.
class joined_tables : public field_resolver {
 public:
  void add(const std::string& alias, const record_layout& layout) {
    sources_.push_back({alias, &layout});
  }
  int resolve(std::string_view alias, std::string_view name, field_ref& out) const override {
    for (size_t s = 0; s < sources_.size(); ++s) {
      if (alias.empty() ? s != 0 : !ascii_iequal(alias, sources_[s].first)) continue;
      const int index = sources_[s].second->find(name);
      if (index < 0) return code::err_expr_field;
      out = field_ref{int(s), index, &sources_[s].second->field(index)};
      return code::success;
    }
    return code::err_expr_field;
  }

 private:
  std::vector<std::pair<std::string, const record_layout*>> sources_;
};

class ExpressionTest : public ::testing::Test {
 protected:
  ExpressionTest()
      : layout_(layout_of("REC_ID C 8 NAME C 10 PTH C 20 EMPTY C 5 N N 6 BLANKN N 4 "
                          "BIG N 15 DEC N 8.2 FLAG L 1 NOTE M 10 DAY D 8")),
        row_(layout_) {
    row_.set("REC_ID", "abc").set("NAME", "Ann").set("PTH", "  C:\\x  ").set("N", "-5");
    row_.set("BIG", "123456789012").set("DEC", "3.25").set("FLAG", "T");
  }

  int eval(const std::string& text, value& out) {
    expression e;
    int rc = e.compile(text, table_resolver(layout_, "TEST"));
    if (rc != code::success) return rc;
    return e.evaluate(row_.view(), out);
  }

  record_layout layout_;
  test_row row_;
};

TEST_F(ExpressionTest, ValuesOverARow) {
  struct Case {
    const char* text;
    value_type type;
    std::string result;  // a text, a number's text (%g), or "T"/"F"
  };
  using V = value_type;
  const std::vector<Case> cases = {
      {"NAME", V::character, "Ann       "},
      {"NAME = 'Ann'", V::logical, "T"},
      {"name = 'ann'", V::logical, "F"},  // names ignore case, texts do not
      {"NAME = 'An'", V::logical, "F"},   // never a prefix match
      {"NAME = 'Ann   '", V::logical, "T"},
      {"'Ann' = NAME", V::logical, "T"},
      {"NAME = 'Ann    x'", V::logical, "F"},
      {"NAME # 'Ann'", V::logical, "F"},
      {"NAME <> 'Bob'", V::logical, "T"},
      {"'ab' < 'abc'", V::logical, "T"},
      {"'abc' > 'ab'", V::logical, "T"},
      {"'ab' = 'ab '", V::logical, "T"},
      {"'ab ' < 'ab'", V::logical, "F"},
      {"'ab' <= 'ab  '", V::logical, "T"},
      {"'ab' >= 'abc'", V::logical, "F"},
      {"'a' < 'a!'", V::logical, "T"},
      {"'a' > 'a\t'", V::logical, "T"},       // below a blank
      {"'\xC3\xA4' > 'z'", V::logical, "T"},  // bytes compare unsigned
      {"REC_ID=\"abc\"", V::logical, "T"},
      {"\"it's\" = 'it' + \"'s\"", V::logical, "T"},
      {"ALLTRIM(PTH)", V::character, "C:\\x"},
      {"ALLTRIM(PTH) > ' '", V::logical, "T"},
      {"ALLTRIM(EMPTY) > ' '", V::logical, "F"},
      {"ALLTRIM(EMPTY) = ''", V::logical, "T"},
      {"UPPER(NAME)", V::character, "ANN       "},
      {"UPPER('\xC3\xA4x')", V::character, "\xC3\xA4X"},  // ASCII letters only
      {"STR(N)", V::character, "        -5"},
      {"STR(N,3)", V::character, " -5"},
      {"STR(N,1)", V::character, "*"},
      {"STR(BIG)", V::character, "**********"},
      {"STR(BIG,15)", V::character, "   123456789012"},
      {"STR(BLANKN)", V::character, "         0"},
      {"STR(DEC,6,2)", V::character, "  3.25"},
      {"STR(DEC,4,1)", V::character, " 3.3"},  // halves round away from zero
      {"STR(2.5,1)", V::character, "3"},
      {"STR(-2.5,2)", V::character, "-3"},
      {"STR(-0.4,3)", V::character, "  0"},
      {"REC_ID+STR(N,3)", V::character, "abc      -5"},
      {"N + 10", V::numeric, "5"},
      {"N - 1", V::numeric, "-6"},
      {"-N", V::numeric, "5"},
      {"N = -5", V::logical, "T"},
      {"BLANKN = 0", V::logical, "T"},  // a blank number is 0
      {"BIG > 100", V::logical, "T"},
      {"DEC = 3.25", V::logical, "T"},
      {".NOT.DELETED()", V::logical, "T"},
      {"DELETED()", V::logical, "F"},
      {"FLAG", V::logical, "T"},
      {".T..AND..NOT..F.", V::logical, "T"},
      {".F..OR..T..AND..F.", V::logical, "F"},  // .AND. binds tighter than .OR.
      {"(.F..OR..T.).AND..T.", V::logical, "T"},
      {".NOT..NOT.N < 0", V::logical, "T"},
      {"(N < 0 .OR. BLANKN > 0) .and. NAME = 'Ann'", V::logical, "T"},
      {"BLANKN =0.AND.REC_ID = 'abc'", V::logical, "T"},
      {"N >= -5.AND.N <= -5.AND.N > -6.AND.N < -4", V::logical, "T"},
      {"test->NAME = 'Ann'", V::logical, "T"},
      {"ASCEND(NAME)", V::character, "Ann       "},
      {"DESCEND('ab')", V::character, "\x9E\x9D"},
      {"ASCEND(.T.)", V::character, "T"},
      {"DESCEND(.F.)", V::character, std::string(1, char(~'F'))},
      {"  NAME\t=\r\n'Ann'  ", V::logical, "T"},
  };
  for (const Case& c : cases) {
    value v;
    ASSERT_EQ(eval(c.text, v), code::success) << c.text;
    ASSERT_EQ(v.type, c.type) << c.text;
    std::string got;
    if (v.type == V::character) got = v.text;
    if (v.type == V::logical) got = v.logical ? "T" : "F";
    if (v.type == V::numeric) {
      std::ostringstream s;
      s << v.number;
      got = s.str();
    }
    EXPECT_EQ(got, c.result) << c.text;
  }

  row_.bytes[0] = dbf::row_deleted;
  value v;
  ASSERT_EQ(eval("DELETED().AND..NOT.(.NOT.DELETED())", v), code::success);
  EXPECT_TRUE(v.logical);
}

TEST_F(ExpressionTest, RefusedExpressions) {
  struct Case {
    std::string text;
    int rc;
  };
  const std::vector<Case> cases = {
      {"", code::err_expr_syntax},
      {"   ", code::err_expr_syntax},
      {"NAME =", code::err_expr_syntax},
      {"NAME = 'Ann", code::err_expr_syntax},
      {"NAME = \"Ann'", code::err_expr_syntax},
      {"(N > 0", code::err_expr_syntax},
      {"N > 0)", code::err_expr_syntax},
      {"N > 0 N", code::err_expr_syntax},
      {"N = 1 = 1", code::err_expr_syntax},
      {".AND.", code::err_expr_syntax},
      {".XOR.", code::err_expr_syntax},
      {"N .AND", code::err_expr_syntax},
      {"N @ 2", code::err_expr_syntax},
      {"N $ 2", code::err_expr_syntax},
      {"DELETED(1)", code::err_expr_syntax},
      {"TEST->", code::err_expr_syntax},
      {"->N", code::err_expr_syntax},
      {"NAME = 5", code::err_expr_type},
      {"N + 'a'", code::err_expr_type},
      {"NAME - 'a'", code::err_expr_type},
      {"-NAME", code::err_expr_type},
      {".NOT. N", code::err_expr_type},
      {"N .AND. .T.", code::err_expr_type},
      {".T. .OR. NAME", code::err_expr_type},
      {"FLAG = .T.", code::err_expr_type},
      {"UPPER(N)", code::err_expr_type},
      {"ALLTRIM(N)", code::err_expr_type},
      {"STR('a')", code::err_expr_type},
      {"NOTE = 'x'", code::err_expr_type},  // memo columns cannot be used
      {"NOPE = 1", code::err_expr_field},
      {"OTHER->N = 1", code::err_expr_field},
      {"TEST->NOPE", code::err_expr_field},
      {"FOO(N)", code::err_expr_function},
      {"STR()", code::err_expr_function},
      {"STR(N, 300)", code::err_expr_function},
      {"STR(N, 0)", code::err_expr_function},
      {"STR(N, 2.5)", code::err_expr_function},
      {"STR(N, N)", code::err_expr_function},
      {"STR(N, 3, 2, 1)", code::err_expr_function},
      {"STR(N, 3, 16)", code::err_expr_function},
      {"ALLTRIM('a', 'b')", code::err_expr_function},
      {std::string(100, '(') + "N" + std::string(100, ')'), code::err_expr_complex},
      {[] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += ".NOT.";
         return s + ".T.";
       }(),
       code::err_expr_complex},
      {[] {
         std::string s = "N";
         for (int i = 0; i < 1100; ++i) s += "+N";
         return s;
       }(),
       code::err_expr_complex},
  };
  for (const Case& c : cases) {
    expression e;
    EXPECT_EQ(e.compile(c.text, table_resolver(layout_, "TEST")), c.rc) << c.text;
    EXPECT_FALSE(e.compiled()) << c.text;
    value v;
    EXPECT_EQ(e.evaluate(row_.view(), v), code::err_expr_syntax) << c.text;
  }
  expression e;
  ASSERT_EQ(e.compile("NAME = 5", table_resolver(layout_, "TEST")), code::err_expr_type);
  EXPECT_EQ(e.error_offset(), 5u);
  ASSERT_EQ(e.compile("N > 0 .AND. NOPE", table_resolver(layout_, "TEST")), code::err_expr_field);
  EXPECT_EQ(e.error_offset(), 12u);
  ASSERT_EQ(e.compile("NAME", table_resolver(layout_, "TEST")), code::success);
  bool b;
  EXPECT_EQ(e.test(row_.view(), b), code::err_expr_type);
}

TEST_F(ExpressionTest, GarbageNeverCrashes) {
  const std::vector<std::string> pieces = {
      "N",   "NAME", "(",      ")",        "'",       "\"",       ".AND.",     ".OR.", ".NOT.",
      "+",   "-",    "=",      "#",        "<",       ">",        "<=",        ">=",   "->",
      ",",   "STR(", "UPPER(", "ALLTRIM(", "ASCEND(", "DESCEND(", "DELETED()", "TEST", "1",
      "2.5", ".",    "'x'",    " ",        "\0",      "\xFF",     ".T.",       "FLAG"};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = 1 + int(random() % 12);
    for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    expression e;
    const int rc = e.compile(text, table_resolver(layout_, "TEST"));
    EXPECT_TRUE(rc == code::success ||
                (rc <= code::err_expr_syntax && rc >= code::err_expr_complex))
        << text;
    if (rc == code::success) {
      value v;
      std::string key;
      EXPECT_EQ(e.evaluate(row_.view(), v), code::success) << text;
      EXPECT_EQ(e.key(row_.view(), key), code::success) << text;
      EXPECT_EQ(key.size(), e.key_length()) << text;
    }
  }
}

// Keys of an expression over rows with one column set to each value, in key order.
std::vector<std::string> order_by(const std::string& text, const record_layout& layout,
                                  const std::vector<std::map<std::string, std::string>>& rows,
                                  const std::string& label) {
  expression e;
  EXPECT_EQ(e.compile(text, table_resolver(layout, "T")), code::success) << text;
  std::vector<std::pair<std::string, std::string>> keyed;
  for (const auto& columns : rows) {
    test_row r(layout);
    for (const auto& [column, v] : columns) r.set(column, v);
    std::string key;
    EXPECT_EQ(e.key(r.view(), key), code::success);
    EXPECT_EQ(key.size(), e.key_length()) << text;
    keyed.emplace_back(key, columns.at(label));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& k : keyed) out.push_back(k.second);
  return out;
}

TEST(SortKeys, OrdersOfTheKeyExpressions) {
  const record_layout l = layout_of("N N 10.2 S C 6 A N 1 B N 2 D C 4");
  auto rows = [](const std::string& column, std::vector<std::string> values) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& v : values) out.push_back({{column, v}});
    return out;
  };
  using list = std::vector<std::string>;
  // Numbers by value, negative ones included; a blank number is 0.
  EXPECT_EQ(
      order_by("ASCEND(N)", l, rows("N", {"3", "-5.5", "0", "-100", "", "0.01", "-0.01"}), "N"),
      (list{"-100", "-5.5", "-0.01", "0", "", "0.01", "3"}));
  EXPECT_EQ(order_by("N", l, rows("N", {"3", "-5.5", "-100", "1000000"}), "N"),
            (list{"-100", "-5.5", "3", "1000000"}));
  EXPECT_EQ(order_by("DESCEND(N)", l, rows("N", {"3", "-5.5", "0", "-100"}), "N"),
            (list{"3", "0", "-5.5", "-100"}));
  // Texts: descending reverses, shorter texts sort as if blank-padded.
  EXPECT_EQ(order_by("DESCEND(S)", l, rows("S", {"b", "a", "ab", "", "B", "abc"}), "S"),
            (list{"b", "abc", "ab", "a", "B", ""}));
  EXPECT_EQ(order_by("ASCEND(S)", l, rows("S", {"b", "a", "ab", "", "B", "abc"}), "S"),
            (list{"", "B", "a", "ab", "abc", "b"}));
  EXPECT_EQ(order_by("ASCEND(UPPER(S))", l, rows("S", {"b", "A", "a", "B"}), "S"),
            (list{"A", "a", "b", "B"}));
  // ALLTRIM keys are padded to the column's width.
  EXPECT_EQ(order_by("ALLTRIM(S)", l, rows("S", {"  b", "a", " c"}), "S"),
            (list{"a", "  b", " c"}));
  // STR right-aligns in its width, so whole numbers of one sign sort by value.
  EXPECT_EQ(order_by("STR(B)+D", l,
                     {{{"B", "10"}, {"D", "x"}},
                      {{"B", "9"}, {"D", "y"}},
                      {{"B", "9"}, {"D", "a"}},
                      {{"B", "0"}, {"D", "z"}}},
                     "D"),
            (list{"z", "a", "y", "x"}));
  // The media view's order: imports before backups, then media type, newest first.
  EXPECT_EQ(order_by("DESCEND(STR(A))+ASCEND(STR(B))+DESCEND(D)", l,
                     {{{"A", "0"}, {"B", "1"}, {"D", "2001"}},
                      {{"A", "2"}, {"B", "4"}, {"D", "1999"}},
                      {{"A", "0"}, {"B", "1"}, {"D", "2003"}},
                      {{"A", "0"}, {"B", "2"}, {"D", "2002"}},
                      {{"A", "2"}, {"B", "1"}, {"D", "1998"}}},
                     "D"),
            (list{"1998", "1999", "2003", "2001", "2002"}));
}

// Keys of the common index shapes are made straight from the row (columns, literals, sums,
// STR, UPPER, ALLTRIM, ASCEND, DESCEND joined with +): every byte the same as the key the
// evaluated value gives, for rows of every kind, rows cut short (a join without a match),
// numbers the quick reading leaves to the general one, and shapes it does not take.
TEST_F(ExpressionTest, KeysAreThoseOfTheEvaluatedValue) {
  const std::vector<std::string> expressions = {
      // one column, or UPPER, ASCEND or DESCEND of one
      "REC_ID", "UPPER(NAME)", "PTH", "DESCEND(NAME)", "ASCEND(UPPER(PTH))", "N", "BIG", "DEC",
      "BLANKN", "DESCEND(N)", "ASCEND(BIG)", "DESCEND(DEC)", "EMPTY", "DAY", "FLAG",
      // the shapes of the catalogue's tags
      "STR(N)+REC_ID", "STR(N)+STR(BIG)+STR(BLANKN)+REC_ID", "N+BIG", "N+BLANKN+BIG+DEC",
      "STR(BIG)+STR(N)+REC_ID", "DESCEND(N)+ASCEND(DEC)", "ASCEND(UPPER(NAME))+DAY",
      // texts joined end to end: columns, STR() of whole numbers, literals
      "REC_ID+NAME", "'<'+STR(N)+'|'+REC_ID+STR(BIG)", "STR(DEC)+REC_ID", "REC_ID+(PTH+NAME)",
      "STR(N,12)+DAY", "STR(N,2)+REC_ID",
      // STR with a width and decimals, too narrow, of sums and differences
      "STR(DEC,8,2)+NAME", "STR(DEC)", "STR(DEC+N,3)", "STR(DEC,4,3)", "STR(BIG,5)",
      "STR(N-DEC,12,1)", "STR(-N)", "STR(BIG,15)+STR(BLANKN,4)", "STR(BIG,16)+STR(N,6)",
      // texts trimmed, joined, literals, inverted joins
      "ALLTRIM(PTH)+'|'+ALLTRIM(EMPTY)+'|'", "UPPER(ALLTRIM(NAME)+PTH)", "'x'+DESCEND(REC_ID)",
      "DESCEND(STR(N)+REC_ID)", "ALLTRIM(NAME+EMPTY)+DAY", "N-1.5", "-(N+DEC)",
      // shapes the general evaluator keeps
      ".NOT. FLAG", "DESCEND(FLAG)", "DELETED()", "N > 1", "NAME = 'Ann'"};
  test_row other(layout_);
  other.set("NAME", "zo\xC3\xAB \xC3\x9Cnder").set("BIG", "-99999999999999").set("DEC", "-0.5");
  other.set("N", "0").set("PTH", std::string(20, 'x')).set("DAY", "20240131");
  test_row oem(layout_);
  oem.set("REC_ID", "\x81\x94\xE1\xFF").set("NAME", "\x8E\x99 ab").set("N", "999999");
  oem.set("DEC", "99999.99").set("BLANKN", "-999").set("EMPTY", "  a  ");
  test_row wide(layout_);
  put_text(layout_.field(layout_.find("BIG")), wide.bytes, "1234567890123456");
  put_text(layout_.field(layout_.find("DEC")), wide.bytes, "  -12.345");
  test_row padded(layout_);  // numbers and texts as other writers leave them
  put_text(layout_.field(layout_.find("N")), padded.bytes, std::string("12\0\0\0\0", 6));
  put_text(layout_.field(layout_.find("REC_ID")), padded.bytes, std::string("ab\0\0", 4));
  put_text(layout_.field(layout_.find("DEC")), padded.bytes, "+3.5");
  test_row odd(layout_);  // whole numbers not in the form this engine writes them
  put_text(layout_.field(layout_.find("N")), odd.bytes, "    -0");
  put_text(layout_.field(layout_.find("BLANKN")), odd.bytes, "0007");
  put_text(layout_.field(layout_.find("BIG")), odd.bytes, "+12");
  const std::vector<row_view> rows = {row_.view(), other.view(),  oem.view(), wide.view(),
                                      padded.view(), odd.view(), row_view{&layout_, {}}};
  for (const std::string& text : expressions) {
    expression e;
    ASSERT_EQ(e.compile(text, table_resolver(layout_, "TEST")), code::success) << text;
    for (size_t r = 0; r < rows.size(); ++r) {
      value v;
      ASSERT_EQ(e.evaluate(rows[r], v), code::success) << text << " row " << r;
      std::string expected;
      if (v.type == value_type::numeric) {
        append_numeric_key(v.number, expected);
      } else if (v.type == value_type::logical) {
        expected = v.logical ? "T" : "F";
      } else {
        expected = v.text;
        expected.resize(e.key_length(), ' ');
      }
      std::string key = "left over from an earlier key, longer than any of these";
      ASSERT_EQ(e.key(rows[r], key), code::success) << text << " row " << r;
      EXPECT_EQ(key, expected) << text << " row " << r;
    }
  }
  // A number the column cannot hold is refused as the general reading refuses it, whether
  // the key is of the column alone or of a longer expression.
  test_row bad(layout_);
  put_text(layout_.field(layout_.find("N")), bad.bytes, "1 2");
  for (const char* text : {"N", "STR(N)+REC_ID", "N+BIG", "DESCEND(N)"}) {
    expression e;
    ASSERT_EQ(e.compile(text, table_resolver(layout_, "TEST")), code::success) << text;
    std::string key;
    EXPECT_EQ(e.key(bad.view(), key), code::err_field_value) << text;
  }
}

TEST(FieldCodec, NumbersReadAsTheirValue) {
  const std::vector<std::pair<std::string, double>> good = {
      {"      42", 42},   {"-7", -7},  {"+7", 7}, {"  -0", 0}, {"0012", 12},
      {"123456789012345", 123456789012345.0},  {"1234567890123456", 1234567890123456.0},
      {"12.50", 12.5},    {"-.5", -0.5}, {"", 0}, {"    ", 0}, {std::string("12\0\0", 4), 12}};
  for (const auto& [text, number] : good) {
    double out = -1;
    EXPECT_EQ(parse_number(text, out), code::success) << text;
    EXPECT_EQ(out, number) << text;
  }
  for (const std::string text : {"1 2", "-", "+ 5", "12a", "1.2.3", "--1"}) {
    double out = 0;
    EXPECT_EQ(parse_number(text, out), code::err_field_value) << text;
  }
}

TEST(SortKeys, NumericKeyForm) {
  struct Case {
    double value;
    std::vector<uint8_t> key;
  };
  const std::vector<Case> cases = {
      {0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {0x80, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
      {-1, {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {-2, {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::string key;
    append_numeric_key(c.value, key);
    EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()), c.key) << c.value;
    EXPECT_EQ(numeric_key_value(key.data()), c.value == 0 ? 0 : c.value);
  }
  std::vector<double> values = {-1e300, -12345.5, -1, -1e-300, 0, 1e-300, 0.5, 1, 2, 1e300};
  for (size_t i = 1; i < values.size(); ++i) {
    std::string a, b;
    append_numeric_key(values[i - 1], a);
    append_numeric_key(values[i], b);
    EXPECT_LT(a, b) << values[i - 1] << " " << values[i];
  }
}

TEST(SortKeys, StrFormatting) {
  EXPECT_EQ(format_str(-123456789, 10, 0), "-123456789");
  EXPECT_EQ(format_str(-1234567890, 10, 0), "**********");
  EXPECT_EQ(format_str(1234567890, 10, 0), "1234567890");
  EXPECT_EQ(format_str(0.125, 5, 2), " 0.13");
  EXPECT_EQ(format_str(-0.125, 5, 2), "-0.13");
  EXPECT_EQ(format_str(99.96, 4, 1), "****");
  EXPECT_EQ(format_str(1e300, 10, 0), "**********");
  // Whole-number widths round halves away from zero and never print a minus zero.
  EXPECT_EQ(format_str(2.5, 3, 0), "  3");
  EXPECT_EQ(format_str(-2.5, 3, 0), " -3");
  EXPECT_EQ(format_str(-0.4, 3, 0), "  0");
  EXPECT_EQ(format_str(-0.0, 3, 0), "  0");
  EXPECT_EQ(format_str(7, 3, 0), "  7");
}

TEST(QuoteLiteral, PicksAQuoteTheTextDoesNotHold) {
  EXPECT_EQ(quote_literal("C:\\data"), "'C:\\data'");
  EXPECT_EQ(quote_literal("it's"), "\"it's\"");
  EXPECT_EQ(quote_literal("say \"hi\""), "'say \"hi\"'");
  EXPECT_EQ(quote_literal("it's \"odd\""), "");
  const record_layout l = layout_of("P C 20");
  for (const std::string text : {"it's", "x' .OR. 'a' = 'a", "say \"hi\""}) {
    test_row match(l), other(l);
    match.set("P", text);
    other.set("P", "something else");
    expression e;
    ASSERT_EQ(e.compile("P = " + quote_literal(text), table_resolver(l, "T")), code::success);
    bool hit = false;
    ASSERT_EQ(e.test(match.view(), hit), code::success);
    EXPECT_TRUE(hit) << text;
    ASSERT_EQ(e.test(other.view(), hit), code::success);
    EXPECT_FALSE(hit) << text;
  }
}

TEST(JoinedTables, ColumnsOfEachSource) {
  const record_layout jobs =
      layout_of("REC_ID C 8 ACTIVITY N 1 FILES N 8 BKP_DATE C 14 MED_TYPE N 2");
  const record_layout medbkp = layout_of("REC_ID C 8 VOL_ID N 14");
  const record_layout media = layout_of("VOL_ID N 15 OWNER C 100");
  joined_tables sources;
  sources.add("JobsTable", jobs);
  sources.add("MEDBKP", medbkp);
  sources.add("MEDIA", media);
  test_row job(jobs), link(medbkp), medium(media);
  job.set("REC_ID", "65a0b1c2").set("ACTIVITY", "0").set("FILES", "12").set("MED_TYPE", "1");
  link.set("REC_ID", "65a0b1c2").set("VOL_ID", "77");
  medium.set("VOL_ID", "77").set("OWNER", "me");
  const std::vector<row_view> rows = {job.view(), link.view(), medium.view()};

  expression e;
  ASSERT_EQ(e.compile(".NOT.DELETED().AND.(ACTIVITY  = 0.OR.ACTIVITY  = 2).AND."
                      "MEDIA->OWNER # 'del_info'.AND.FILES > 0",
                      sources),
            code::success);
  bool hit = false;
  ASSERT_EQ(e.test(rows, hit), code::success);
  EXPECT_TRUE(hit);
  medium.set("OWNER", "del_info");
  ASSERT_EQ(e.test(rows, hit), code::success);
  EXPECT_FALSE(hit);
  ASSERT_EQ(e.compile("MEDIA->VOL_ID = MEDBKP->VOL_ID.AND.jobstable->REC_ID = REC_ID", sources),
            code::success);
  ASSERT_EQ(e.test(rows, hit), code::success);
  EXPECT_TRUE(hit);
  // A joined row that is not there (no match) reads as blanks.
  const std::vector<row_view> unmatched = {job.view(), link.view(), row_view{&media, {}}};
  ASSERT_EQ(e.compile("MEDIA->VOL_ID = 0.AND.MEDIA->OWNER = ''", sources), code::success);
  ASSERT_EQ(e.test(unmatched, hit), code::success);
  EXPECT_TRUE(hit);
  // Fewer rows than sources is an error, not a read past the end.
  value v;
  EXPECT_EQ(e.evaluate(std::vector<row_view>{job.view()}, v), code::err_expr_field);
  std::string key;
  ASSERT_EQ(e.compile("DESCEND(STR(ACTIVITY))+ASCEND(STR(MED_TYPE))+ASCEND(STR(MEDIA->VOL_ID))+"
                      "DESCEND(BKP_DATE)",
                      sources),
            code::success);
  ASSERT_EQ(e.key(rows, key), code::success);
  EXPECT_EQ(key.size(), 10u + 10 + 10 + 14);
}

TEST(Expression, OverAnOpenTable) {
  testing::temp_folder dir;
  table t;
  const std::vector<field_def> fields = {{"REC_ID", field_type::character, 8}};
  ASSERT_EQ(t.create(dir / "JobsTable.dbf", fields), code::success);
  testing::append_row(t, {"del_info"});
  expression e;
  ASSERT_EQ(e.compile("JOBSTABLE->REC_ID = 'del_info'.AND..NOT.DELETED()", t), code::success);
  bool hit = false;
  ASSERT_EQ(e.test(t.row(), hit), code::success);
  EXPECT_TRUE(hit);
  ASSERT_EQ(t.delete_row(), code::success);  // the handle's unwritten row counts
  ASSERT_EQ(e.test(t.row(), hit), code::success);
  EXPECT_FALSE(hit);
  table closed;
  EXPECT_EQ(e.compile("REC_ID = 'x'", closed), code::err_closed);
}

// Every filter and sort order the catalogue, scheduler and selection tables run, with the
// values their callers put in.
TEST(SystemExpressions, AllCompile) {
  const record_layout jobs = layout_of(
      "REC_ID C 8 SCRIPT C 240 SCRIPT_PTH C 240 BKP_DATE C 14 BKP_TYPE C 10 ROT_SCH N 6 "
      "IDX_TYPE C 5 BKPSET_PTH C 240 IDX_PTH C 242 SEQ_NO N 6 PREV_RECID C 8 NEXT_RECID C 8 "
      "PARTL_IND N 1 LOG_PTH C 240 DEFSCR_IND N 1 RMVMED_IND N 1 MAX_SEQ_NO N 8 STATUS_IND N 1 "
      "ACTIVITY N 1 COMP_NAME C 240 MAP_INFO M 10 MAP_IND N 1 MEDSEQINFO M 10 MEDSEQ_IND N 1 "
      "DESC C 100 ENCRYP_IND N 1 BYTES N 14 FILES N 8 MED_TYPE N 2 DR_IND N 1");
  const record_layout media = layout_of(
      "VOL_ID N 15 ROT_NUM N 6 NUM_WRITE N 6 INIT_DATE N 10 EXP_DATE N 10 FULL_IND N 1 "
      "SEQ_NO N 6 OWNER C 100 DESC C 100 TYPE N 1 FORMAT N 1 H_TREEITEM N 8 FILE_PTH M 10 "
      "HASH N 10");
  const record_layout medbkp =
      layout_of("REC_ID C 8 VOL_ID N 14 SET_NUM N 6 SEQ_NO N 10 DEL_IND N 1");
  const record_layout schedule = layout_of(
      "SCH_ID N 8 REC_ID C 8 REC_TYPE N 1 SCH_NAME C 240 LST_RUN C 16 NXT_RUN C 16 STATUS N 2 "
      "NUM_DAYS N 8 SUN_IND N 1 MON_IND N 1 TUES_IND N 1 WED_IND N 1 THURS_IND N 1 FRI_IND N 1 "
      "SAT_IND N 1 NUM_WKS N 8 NUM_HRS N 8 NUM_MONS N 8 DAY_OF_MON N 2 SCRIPT_PTH M 10 "
      "DELETE_IND N 1 LST_STATUS N 1 SAVE_RUNTM C 16 SORT N 8 RUNNOW_IND N 1 OVRWRT_IND N 1 "
      "QVIGIL_IND N 1");
  const record_layout schlogs =
      layout_of("REC_TYPE N 1 SCH_NAME C 240 LST_RUN C 16 LST_STATUS N 1 REC_ID C 8");
  const record_layout backup_tree = layout_of(
      "FILE_ID N 8 FILE_NAME C 240 FILE_PTH M 10 PRV_FILEID N 8 FILE_IND N 1 CB_STATE N 1 "
      "CHANGE_IND N 1 DIRBKP_IND N 1 CHK_ID_IND N 1 COMPL_IND N 1 INIT_IND N 1 DELETE_IND N 1 "
      "EXCL_IND N 1 INCL_IND N 1 H_TREEITEM N 8 I_LISTITEM N 8 FILE_TYPE N 1 HASH N 10 "
      "APPLY_IND N 1 ALIASHITEM N 8 FIND_IITEM N 1 BYTES N 14 FILES N 8 SUBITEMS N 8 DR_IND N 1");
  const record_layout restore_tree = layout_of(
      "FILE_ID N 8 FILE_NAME C 240 FILE_PTH M 10 PRV_FILEID N 8 FILE_IND N 1 CB_STATE N 1 "
      "CHANGE_IND N 1 DIRBKP_IND N 1 CHK_ID_IND N 1 COMPL_IND N 1 INIT_IND N 1 DELETE_IND N 1 "
      "EXCL_IND N 1 INCL_IND N 1 H_TREEITEM N 8 I_LISTITEM N 8 SEQ_NO N 8 OFFSET N 20 "
      "FILE_TYPE N 1 HASH N 10 APPLY_IND N 1 FIND_IITEM N 1 BYTES N 14 FILES N 8 SUBITEMS N 8");
  const record_layout rsttemp = layout_of("HASH N 10 FILE_PTH M 10 H_TREEITEM N 8");
  const record_layout bkpfiles = layout_of(
      "FILE_ID N 8 FILE_PTH M 10 HASH N 10 MAX_FILEID N 10 FILE_NAME C 240 SORT_IND N 1 "
      "FILE_TYPE N 1 FILE_IND N 1 UPDT_VERS N 1");
  const record_layout versions = layout_of(
      "FILE_ID N 8 REC_ID C 8 FILE_TYPE N 1 FILE_IND N 1 VERSION N 6 NONSEL_IND N 1 ICON N 10 "
      "SIZE N 14 TIME N 10 SEQ_NO N 10 OFFSET N 10 ATTRIB N 10 CHK_ID_IND N 1 COMPL_IND N 1 "
      "PRV_FILEID N 8 COMMON_IND N 1 MAX_VERS N 6");

  struct context {
    std::vector<std::pair<std::string, const record_layout*>> sources;
    std::vector<std::string> filters, orders;
  };
  const std::string nd = ".NOT.DELETED().AND.";
  const std::vector<context> contexts = {
      {{{"JobsTable", &jobs}, {"MEDBKP", &medbkp}, {"MEDIA", &media}},
       {nd + "REC_ID # 'version'.AND.REC_ID # '00000000'.AND.REC_ID # 'del_info'",
        "REC_ID = 'del_info'.AND.MED_TYPE = 1",
        "REC_ID = 'del_info'",
        nd + "REC_ID = '65a0b1c2'",
        nd + "REC_ID='65a0b1c2'",
        nd + "REC_ID = '00000000'",
        nd + "BKPSET_PTH = \"disk://C:\\Backups\\set.qk7\"",
        nd + "BKPSET_PTH = 'disk://C:\\Backups\\set.qk7'",
        nd + "BKPSET_PTH=\"disk://C:\\Backups\\set.qk7\"",
        nd + "LOG_PTH=\"C:\\logs\\65a0b1c2.txt\"",
        nd + "SCRIPT_PTH=\"C:\\jobs\\nightly.qkp\"",
        nd + "ACTIVITY < 2",
        nd + "ACTIVITY = 2",
        nd + "ACTIVITY = 2.AND.BKP_DATE > '20240101000000'",
        nd + "ALLTRIM(LOG_PTH) > ' '",
        nd + "ALLTRIM(SCRIPT_PTH) > ' '",
        nd + "SEQ_NO < 2.AND.ALLTRIM(BKPSET_PTH) > ' '.AND.(ACTIVITY = 0.OR.ACTIVITY = 2)",
        nd + "(ACTIVITY  = 0.OR.ACTIVITY  = 2).AND.MEDIA->OWNER # 'del_info'.AND.FILES > 0",
        nd + "(ACTIVITY = 2.AND.BKP_DATE > '20240101000000').OR.(ACTIVITY = 0.AND.REC_ID # "
             "'del_info'.AND.REC_ID # '00000000'.AND.REC_ID # 'version'.AND.REC_ID # "
             "'zzzzzzzz'.AND.BKP_DATE > '20240101000000')",
        ""},
       {"REC_ID+BKP_DATE", "REC_ID", "ALLTRIM(SCRIPT_PTH)", "ALLTRIM(LOG_PTH)", "DESCEND(BKP_DATE)",
        "SEQ_NO", "ALLTRIM(BKPSET_PTH)", "ASCEND(SCRIPT_PTH)", "ASCEND(SCRIPT)", "MED_TYPE",
        "ASCEND(SCRIPT_PTH)+ASCEND(SCRIPT)",
        "DESCEND(STR(ACTIVITY))+ASCEND(STR(MED_TYPE))+ASCEND(STR(MEDIA->VOL_ID))+"
        "DESCEND(BKP_DATE)"}},
      {{{"MEDIA", &media}, {"MEDBKP", &medbkp}, {"JobsTable", &jobs}},
       {nd + "JobsTable->ACTIVITY = 0.AND.OWNER # 'del_info'.AND.(TYPE = 1.OR.TYPE = 5)",
        nd + "JobsTable->ACTIVITY = 0.AND.OWNER # 'del_info'.AND.(TYPE = 2)", "OWNER = 'del_info'",
        "OWNER = 'del_info'.AND.TYPE = 1", nd + "VOL_ID = 123456789012345", nd + "HASH = 17763",
        nd + "TYPE = 2", "TYPE = 0.OR.TYPE = 1.OR.TYPE = 5", "TYPE = 2.OR.TYPE = 3",
        "TYPE = 4.OR.TYPE = 6.OR.TYPE = 7"},
       {"VOL_ID", "HASH"}},
      {{{"MEDBKP", &medbkp}},
       {"REC_ID = 'del_info'.AND.DEL_IND = 1", nd + "REC_ID = '65a0b1c2'.AND.VOL_ID # 77",
        nd + "VOL_ID = 77", nd + "REC_ID = '65a0b1c2'"},
       {"REC_ID+STR(VOL_ID)+STR(SET_NUM)", "REC_ID", "VOL_ID"}},
      {{{"SCHEDULE", &schedule}},
       {"REC_ID = 'del_info'.AND.DELETE_IND = 1", nd + "REC_ID # 'del_info'", nd + "SCH_ID = 0",
        nd + "SCH_ID = 3", nd + "STATUS = 5", nd + "STATUS = 6", nd + "STATUS = 9",
        nd + "REC_TYPE = 4", nd + "(STATUS = 6.OR.STATUS = 10)",
        nd + "(RUNNOW_IND = 1.OR.RUNNOW_IND = 2)",
        nd + "(STATUS = 8.OR.STATUS = 1.OR.(STATUS = 2.AND.REC_TYPE # 1))",
        nd + "DELETE_IND = 1.AND.STATUS # 6",
        nd + "REC_ID='65a0b1c2'.AND.(STATUS = 9.OR.STATUS = 0)",
        nd + "REC_ID='65a0b1c2'.AND.(STATUS = 6.OR.STATUS = 9)",
        nd + "REC_ID = '65a0b1c2'.AND.STATUS = 5",
        nd + "NXT_RUN <= '2024060112:30:00'.AND.(STATUS = 6.OR.STATUS = 9)",
        nd + "NXT_RUN<='2024060112:30:00'.AND.STATUS = 9",
        nd + "(NXT_RUN >= '2024060112:30:00'.AND.STATUS = 5).OR.(LST_RUN >= "
             "'2024060112:30:00'.AND.LST_STATUS = 5)",
        nd + "SCH_NAME = 'Nightly'.AND.(STATUS = 9.OR.STATUS = 6)"},
       {"REC_ID",
        "NXT_RUN",
        "STATUS",
        "REC_TYPE",
        "DELETE_IND",
        "SCH_ID",
        "ASCEND(NXT_RUN)",
        "ASCEND(STATUS)",
        "DESCEND(SCH_ID)",
        "ASCEND(SCH_ID)",
        "RUNNOW_IND",
        "ASCEND(SORT)",
        "ASCEND(REC_TYPE)",
        "ASCEND(LST_RUN)",
        "ASCEND(LST_STATUS)",
        "DESCEND(NXT_RUN)",
        "DESCEND(REC_TYPE)",
        "DESCEND(LST_RUN)",
        "DESCEND(LST_STATUS)",
        "DESCEND(STATUS)",
        "UPPER(SCH_NAME)"}},
      {{{"SCHLOGS", &schlogs}},
       {"REC_ID = 'del_info'.AND.LST_STATUS = 1", nd + "REC_ID # 'del_info'",
        nd + "SCH_NAME = 'Nightly'.AND.REC_TYPE = 5",
        nd + "SCH_NAME = 'Nightly'.AND.REC_TYPE = 5.AND.LST_RUN = '2024060112:30:00'.AND."
             "LST_STATUS = 2",
        nd + "REC_ID= '65a0b1c2'"},
       {"SCH_NAME", "REC_TYPE", "LST_RUN", "LST_STATUS", "ASCEND(SCH_NAME)", "ASCEND(REC_TYPE)",
        "DESCEND(LST_RUN)", "REC_ID", "ASCEND(SCH_NAME)+ASCEND(STR(REC_TYPE))"}},
      {{{"BackupTreeTable", &backup_tree}},
       {nd + "HASH = 17763",
        "HASH = 268435252",
        "H_TREEITEM = 4294967",
        "H_TREEITEM = 4294967.OR.ALIASHITEM = 4294967",
        "FILE_ID = 12",
        "PRV_FILEID = 12",
        nd + "PRV_FILEID = 12",
        nd + "FILE_ID = 12",
        nd + "CHK_ID_IND = 1",
        nd + "CHK_ID_IND = 2",
        nd + "CHK_ID_IND = 0.AND.COMPL_IND # 0",
        nd + "COMPL_IND = 1",
        nd + "(COMPL_IND = 1.OR.CHK_ID_IND = 1)",
        "PRV_FILEID = 12.AND.(CB_STATE # 1.AND.CB_STATE # 5)",
        "PRV_FILEID = 12.AND.CB_STATE # 1",
        "PRV_FILEID = 12.AND.CB_STATE # 2.AND.FILE_IND = 0",
        "PRV_FILEID = 12.AND.CB_STATE # 3.AND.CB_STATE # 2",
        "PRV_FILEID = 12.AND.CB_STATE = 1",
        "PRV_FILEID = 12.AND.CB_STATE = 1.AND.FILES > 0",
        "PRV_FILEID = 12.AND.CB_STATE > 1",
        "PRV_FILEID = 12.AND.FILE_IND = 0.AND.CB_STATE = 2",
        "BYTES > 0.OR.FILES > 0",
        "CB_STATE # 1.AND.CB_STATE # 5",
        "CB_STATE # 5.AND.CB_STATE # 2",
        "CB_STATE # 5.OR.I_LISTITEM # -1",
        "CB_STATE = 2.AND.FILES > 0",
        "CB_STATE = 2.AND.PRV_FILEID = 0",
        "CB_STATE = 2.OR.CB_STATE = 3.OR.CB_STATE = 4",
        "CB_STATE = 3.OR.CB_STATE = 4",
        "CB_STATE = 4.OR.CB_STATE = 5",
        "CHANGE_IND = 1",
        "DIRBKP_IND = 1.AND.FILE_TYPE = 0.AND.CB_STATE = 2",
        "DR_IND = 1.AND.CB_STATE # 2",
        "FILE_IND = 0.AND.FILE_TYPE = 0.AND.CB_STATE = 1",
        "FILE_TYPE = 4.AND.FILE_IND = 0.AND.PRV_FILEID = 0",
        "INCL_IND = 1.OR.EXCL_IND = 1",
        "I_LISTITEM # -1",
        "I_LISTITEM = 7",
        "PRV_FILEID = 0.AND.CB_STATE # 2",
        "HASH = 17763.AND.(H_TREEITEM = 0)"},
       {"FILE_ID",
        "PRV_FILEID",
        "CB_STATE",
        "CHANGE_IND",
        "CHK_ID_IND",
        "COMPL_IND",
        "INIT_IND",
        "DELETE_IND",
        "EXCL_IND",
        "INCL_IND",
        "I_LISTITEM",
        "HASH",
        "FILE_TYPE",
        "FILE_IND",
        "H_TREEITEM",
        "DESCEND(FILE_ID)",
        "ASCEND(UPPER(FILE_NAME))",
        "ASCEND(FILE_IND)+ASCEND(UPPER(FILE_NAME))",
        "ASCEND(H_TREEITEM)",
        "ASCEND(PRV_FILEID)"}},
      {{{"RestoreTreeTable", &restore_tree}},
       {"INCL_IND = 1.OR.EXCL_IND = 1", "CB_STATE = 2", "CB_STATE = 3", "CB_STATE = 4"},
       {"ASCEND(SEQ_NO)+ASCEND(OFFSET)", "DESCEND(FILE_ID)"}},
      {{{"RSTTEMP", &rsttemp}}, {"HASH = 17763"}, {"HASH"}},
      {{{"BKPFILES", &bkpfiles}},
       {nd + "HASH = 17763", nd + "MAX_FILEID = 1", nd + "FILE_ID = 12"},
       {"FILE_ID", "HASH", "DESCEND(FILE_ID)", "MAX_FILEID", "UPDT_VERS",
        "ASCEND(UPPER(FILE_NAME))", "ASCEND(FILE_TYPE)", "ASCEND(FILE_IND)", "SORT_IND"}},
      {{{"FileVersions", &versions}, {"BKPFILES", &bkpfiles}},
       {nd + "(FILE_TYPE = 0.OR.FILE_TYPE = 4.OR.FILE_TYPE = 5).AND.PRV_FILEID = 0.AND.REC_ID "
             "= '65a0b1c2'",
        nd + "(FILE_TYPE = 0.OR.FILE_TYPE = 4.OR.FILE_TYPE = 5).AND.PRV_FILEID = 12.AND.REC_ID "
             "= '65a0b1c2'",
        nd + "FILE_IND = 0.AND.(FILE_TYPE = 0.OR.FILE_TYPE = 4.OR.FILE_TYPE = 5).AND."
             "PRV_FILEID = 12.AND.REC_ID = '65a0b1c2'",
        nd + "(FILE_TYPE = 4.OR.FILE_TYPE = 5).AND.PRV_FILEID = 0.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_IND = 0.AND.FILE_TYPE = 0.AND.PRV_FILEID = 12",
        nd + "FILE_TYPE = 0.AND.PRV_FILEID = 12",
        nd + "FILE_TYPE = 0.AND.PRV_FILEID =0.AND."
             "REC_ID = '65a0b1c2'",
        nd + "FILE_TYPE # 0.AND.FILE_TYPE # 4.AND.FILE_TYPE # 5.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_TYPE = 1.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_TYPE = 6.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_ID = 12.AND.FILE_TYPE = 0.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_ID = 12.AND.FILE_TYPE # 0.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_ID = 12.AND.REC_ID = '65a0b1c2'",
        nd + "FILE_IND = 1.AND.SEQ_NO = 2",
        nd + "COMMON_IND = 1",
        nd + "PRV_FILEID = 12.AND.REC_ID = '65a0b1c2'.AND.CHK_ID_IND = 1",
        nd + "PRV_FILEID = 12.AND.REC_ID = '65a0b1c2'.AND.FILE_IND = 0.AND.CHK_ID_IND = 0",
        nd + "PRV_FILEID = 12.AND.REC_ID = '65a0b1c2'.AND.FILE_IND = 1",
        nd + "FILE_TYPE = 4.AND.REC_ID = '65a0b1c2'",
        "REC_ID = 'del_info'"},
       {"STR(FILE_ID)+REC_ID", "FILE_ID", "STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID",
        "STR(FILE_IND)+STR(FILE_TYPE)+STR(PRV_FILEID)+REC_ID", "STR(FILE_TYPE)+REC_ID",
        "STR(PRV_FILEID)+REC_ID", "CHK_ID_IND+COMPL_IND", "FILE_ID+FILE_TYPE",
        "STR(FILE_ID)+STR(FILE_TYPE)+REC_ID", "FILE_ID+FILE_IND+FILE_TYPE+MAX_VERS",
        "STR(FILE_ID)+STR(FILE_IND)+REC_ID", "DESCEND(VERSION)", "ASCEND(FILE_TYPE)",
        "ASCEND(FILE_IND)", "ASCEND(VERSION)",
        "ASCEND(FILE_TYPE)+ASCEND(UPPER(BKPFILES->FILE_NAME))",
        "ASCEND(FILE_IND)+ASCEND(UPPER(BKPFILES->FILE_NAME))",
        "ASCEND(UPPER(BKPFILES->FILE_NAME))"}},
  };
  for (const context& c : contexts) {
    joined_tables sources;
    for (const auto& [alias, layout] : c.sources) sources.add(alias, *layout);
    for (const std::string& f : c.filters) {
      if (f.empty()) continue;  // an empty query means no filter
      expression e;
      EXPECT_EQ(e.compile(f, sources), code::success) << f << " at " << e.error_offset();
      EXPECT_EQ(e.type(), value_type::logical) << f;
    }
    for (const std::string& o : c.orders) {
      expression e;
      EXPECT_EQ(e.compile(o, sources), code::success) << o << " at " << e.error_offset();
      EXPECT_NE(e.type(), value_type::logical) << o;
    }
  }
}

}  // namespace
}  // namespace qr::xbase
