#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/name_hash.h"
#include "foundation/results.h"
#include "foundation/tests/xml_test_support.h"
#include "foundation/xml_doc.h"
#include "foundation/xml_element_index.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_search.h"

namespace qr {
namespace {

using testing::string_source;

// Parses a document, expecting result_ok.
void parse(xml_doc& doc, const std::string& text) {
  string_source source(text);
  ASSERT_EQ(doc.parse(source), result_ok);
}

std::vector<std::string> entry_names(const xml_node& node) {
  std::vector<std::string> names;
  for (const dict_entry* e = node.first(); e; e = node.next(e)) names.emplace_back(e->name());
  return names;
}

TEST(XmlTree, TextOfAnElementJoinsAroundItsChildren) {
  xml_doc doc;
  parse(doc, "<a> x<b/>y </a>");
  xml_node* root = doc.root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->find(xml_name_key), nullptr);  // the unnamed root
  xml_node* a = root->first_child();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->next_sibling(), nullptr);
  EXPECT_EQ(a->element_name(), "a");
  EXPECT_EQ(a->text(), "xy");  // trimmed when the element ends
  EXPECT_EQ(a->text_hash(), wtext_hash(u"xy"));
  xml_node* b = a->first_child();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->element_name(), "b");
  EXPECT_TRUE(b->text().empty());
  EXPECT_EQ(b->text_hash(), 0u);
  EXPECT_EQ(b->parent(), a);
}

TEST(XmlTree, AttributesInListOrderLastValueWins) {
  xml_doc doc;
  parse(doc, "<e z=\"1\" a=\"2\" z=\"3\"/>");
  xml_node* e = doc.root()->first_child();
  EXPECT_EQ(entry_names(*e), (std::vector<std::string>{"<>", "z", "a"}));
  EXPECT_EQ(e->attr("z"), "3");
  EXPECT_TRUE(e->attr("missing").empty());  // reading adds it
  EXPECT_EQ(entry_names(*e).back(), "missing");
}

// The declaration is a node without an end: the document element is its sibling.
TEST(XmlTree, TheDeclarationStandsBesideTheDocumentElement) {
  xml_doc doc;
  parse(doc, "<?xml version=\"1.0\"?>\n<dataset><device url=\"disk://C:\\\\b\"/></dataset>");
  xml_node* xml = doc.root()->first_child();
  EXPECT_EQ(xml->element_name(), "xml");
  EXPECT_EQ(xml->attr("version"), "1.0");
  EXPECT_EQ(xml->first_child(), nullptr);
  xml_node* dataset = xml->next_sibling();
  ASSERT_NE(dataset, nullptr);
  EXPECT_EQ(dataset->element_name(), "dataset");
  EXPECT_EQ(dataset->parent(), doc.root());
  EXPECT_EQ(find_element(doc.root(), "DEVICE")->attr("url"), "disk://C:\\\\b");
}

// Comments, processing instructions and declarations (each named by its first word) inside
// an element are its childless children: the end tag after them closes the element, text on
// both sides of them is the element's, and the element's children are found by their text
// past them.
TEST(XmlTree, ConstructsAreSiblingsOfTheElementsAroundThem) {
  xml_doc doc;
  parse(doc, "<path><!-- a --><s>C:<?pi x?>\\D<!-- b --></s><!x y!><s>E:</s></path><after/>");
  xml_node* path = find_element(doc.root(), "path");
  ASSERT_NE(path, nullptr);
  std::vector<std::string> names;
  for (xml_node* n = path->first_child(); n; n = n->next_sibling()) {
    names.push_back(n->element_name().str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "s", "x", "s"}));
  xml_node* s = find_child_by_text(path, "C:\\D");
  ASSERT_NE(s, nullptr);
  std::vector<std::string> inside;
  for (xml_node* n = s->first_child(); n; n = n->next_sibling()) {
    EXPECT_EQ(n->first_child(), nullptr);
    inside.push_back(n->element_name().str());
  }
  EXPECT_EQ(inside, (std::vector<std::string>{"pi", "b"}));
  EXPECT_NE(find_child_by_text(path, "E:"), nullptr);
  EXPECT_EQ(find_element(doc.root(), "after")->parent(), doc.root());
}

TEST(XmlTree, StrayEndTagsStayAtTheRoot) {
  xml_doc doc;
  parse(doc, "<a/></x></y><b>t</b>");
  xml_node* a = doc.root()->first_child();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->next_sibling(), nullptr);
  EXPECT_EQ(a->next_sibling()->element_name(), "b");
  EXPECT_EQ(a->next_sibling()->text(), "t");
}

TEST(XmlTree, NestingBeyondTheLimitIsMalformedAndLeavesNoTree) {
  std::string ok, deep;
  for (int i = 0; i < xml_tree_builder::max_depth; ++i) ok += "<a>";
  deep = ok + "<a>";
  xml_doc fine;
  parse(fine, ok);
  int depth = 0;
  for (xml_node* n = fine.root()->first_child(); n; n = n->first_child()) ++depth;
  EXPECT_EQ(depth, xml_tree_builder::max_depth);

  xml_doc hostile;
  string_source source(deep + std::string(100000, 'x'));
  EXPECT_EQ(hostile.parse(source), result_malformed);
  EXPECT_EQ(hostile.root(), nullptr);
}

// Comments, processing instructions and declarations are no open elements: a long flat run
// of them is well-formed and flat, and only elements count to the limit.
TEST(XmlTree, ConstructsWithoutAnEndDoNotCountToTheNestingLimit) {
  std::string flat = "<?xml version=\"1.0\"?><list>";
  for (int i = 0; i < 2000; ++i) flat += i % 2 ? "<!-- note -->" : "<?pi x?>";
  flat += "<item>last</item></list>";
  xml_doc doc;
  parse(doc, flat);
  xml_node* item = find_element(doc.root(), "item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "last");
  EXPECT_EQ(item->parent(), find_element(doc.root(), "list"));

  // Elements still count with comments between them.
  std::string deep;
  for (int i = 0; i < xml_tree_builder::max_depth; ++i) deep += "<a><!-- c -->";
  xml_doc fine;
  parse(fine, deep);
  xml_doc hostile;
  string_source source(deep + "<a>");
  EXPECT_EQ(hostile.parse(source), result_malformed);
  EXPECT_EQ(hostile.root(), nullptr);
}

// A reader that asks for whole documents gets none that ends with an element still open; a
// stray end tag or a trailing comment is no reason to refuse one, and other readers still
// take what a cut document holds.
TEST(XmlTree, AWholeDocumentIsOneThatClosesEveryElement) {
  const struct {
    const char* what;
    std::string text;
    bool whole;
  } cases[] = {
      {"closed", "<?xml v?><d><a x=\"1\"/><b>t</b></d>\r\n", true},
      {"closed, then a comment and a stray end tag", "<d><a/></d><!-- c --></d>", true},
      {"cut in an element's text", "<?xml v?><d><a/><b>t", false},
      {"cut inside a tag", "<?xml v?><d><a/><b x=\"", false},
      {"cut inside the last end tag", "<?xml v?><d><a/></d", false},
  };
  xml_limits whole;
  whole.whole = true;
  for (const auto& c : cases) {
    xml_doc strict, lenient;
    strict.set_limits(whole);
    string_source one(c.text), two(c.text);
    EXPECT_EQ(strict.parse(one), c.whole ? result_ok : result_malformed) << c.what;
    EXPECT_EQ(strict.root() != nullptr, c.whole) << c.what;
    EXPECT_EQ(lenient.parse(two), result_ok) << c.what;
  }
}

TEST(XmlTree, OverlongTokenLeavesNoTree) {
  xml_doc doc;
  string_source source("<a><b>" + std::string(2 << 20, 'x') + "</b></a>");
  EXPECT_EQ(doc.parse(source), result_malformed);
  EXPECT_EQ(doc.root(), nullptr);
}

// find_element tries every direct child before any grandchild.
TEST(XmlSearch, FindElementPrefersShallowMatches) {
  xml_doc doc;
  parse(doc, "<r><x><key>deep</key></x><key>shallow</key></r>");
  xml_node* r = doc.root()->first_child();
  EXPECT_EQ(find_element(r, "key")->text(), "shallow");
  EXPECT_EQ(find_child_element(r, "KEY")->text(), "shallow");
  EXPECT_EQ(find_element(r->first_child(), "key")->text(), "deep");
  EXPECT_EQ(find_element(r, "none"), nullptr);
  EXPECT_EQ(find_element(nullptr, "key"), nullptr);
}

// The index answers every name as find_element does, from one walk.
TEST(XmlSearch, ElementIndexAgreesWithFindElement) {
  xml_doc doc;
  parse(doc, "<r><a><b><key>deepest</key></b><c>1</c></a><d><key>deep</key><C>2</C></d>"
             "<e/><KEY>shallow</KEY><!-- key --></r><tail><b>t</b></tail>");
  for (const char* name : {"r", "a", "b", "c", "key", "Key", "e", "tail", "none", ""}) {
    SCOPED_TRACE(name);
    for (xml_node* top : {doc.root(), doc.root()->first_child()}) {
      EXPECT_EQ(xml_element_index(top).find(name), find_element(top, name));
    }
  }
  EXPECT_EQ(xml_element_index(doc.root()).find("KEY")->text(), "shallow");
  EXPECT_EQ(xml_element_index(nullptr).find("r"), nullptr);
}

TEST(XmlSearch, ChildrenAndPathsByText) {
  xml_doc doc;
  parse(doc, "<path><n>C:<n>Data<n>Temp</n></n><n>Windows</n></n><n/><n>data</n></path>");
  xml_node* path = doc.root()->first_child();
  xml_node* temp = find_node_by_text_path(path, "c:\\DATA/temp");
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->text(), "Temp");
  EXPECT_EQ(find_node_by_text_path(path, "\\\\C:\\\\Windows\\"),
            find_child_by_text(path->first_child(), "windows"));
  EXPECT_EQ(find_node_by_text_path(path, "C:\\Nowhere"), nullptr);
  EXPECT_EQ(find_node_by_text_path(path, ""), path);
  EXPECT_EQ(find_node_by_text_path(nullptr, "C:"), nullptr);
  // An empty text finds the first child with empty text: its hash stays 0.
  xml_node* empty = find_child_by_text(path, "");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->next_sibling()->text(), "data");

  EXPECT_EQ(node_text_path(temp, path), "C:\\Data\\Temp");
  EXPECT_EQ(node_text_path(temp, nullptr), "\\\\C:\\Data\\Temp");  // unnamed root and path
  EXPECT_EQ(node_text_path(path, path), path->text());
  EXPECT_EQ(node_text_path(nullptr, path), "");
}

TEST(XmlSearch, PathStepsBeyondTheLimitAreIgnored) {
  xml_doc doc;
  std::string text, path;
  // A chain of max_text_path_steps nested nodes, each with the text "s".
  for (int i = 0; i < max_text_path_steps; ++i) text += "<n>s";
  for (int i = 0; i < max_text_path_steps; ++i) text += "</n>";
  parse(doc, "<r>" + text + "</r>");
  for (int i = 0; i < max_text_path_steps + 5; ++i) path += "s\\";
  xml_node* last = find_node_by_text_path(doc.root()->first_child(), unistr(path.c_str()));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->first_child(), nullptr);
}

TEST(XmlTree, ParsingIntoAFullDocumentAddsBelowItsRoot) {
  xml_doc doc;
  parse(doc, "<a/>");
  parse(doc, "<b/>");
  ASSERT_NE(doc.root()->first_child()->next_sibling(), nullptr);
  EXPECT_EQ(doc.root()->first_child()->next_sibling()->element_name(), "b");
}

TEST(XmlTree, NodesBuiltByHand) {
  xml_node parent;
  xml_node* a = parent.append_child(std::make_unique<xml_node>());
  xml_node* b = parent.append_child(std::make_unique<xml_node>());
  EXPECT_EQ(parent.first_child(), a);
  EXPECT_EQ(a->next_sibling(), b);
  EXPECT_EQ(b->previous_sibling(), a);
  EXPECT_EQ(b->parent(), &parent);
  parent.delete_children();
  EXPECT_EQ(parent.first_child(), nullptr);
  xml_node* c = parent.append_child(std::make_unique<xml_node>());
  EXPECT_EQ(c->previous_sibling(), nullptr);
  xml_doc doc;
  doc.set_root(std::make_unique<xml_node>());
  doc.set_root(std::make_unique<xml_node>());  // the first tree goes
  EXPECT_NE(doc.root(), nullptr);
}

TEST(XmlEscape, Table) {
  struct Case {
    std::u16string in, escape, escape_value;
  };
  const std::vector<Case> cases = {
      {u"a<b&c", u"a&lt;b&amp;c", u"a&lt;b&amp;c"},
      {u"say \"x\" > 'y'", u"say \"x\" &gt; 'y'", u"say &quot;x&quot; &gt; 'y'"},
      {u"plain", u"plain", u"plain"},
      {u" \tpad \t", u" \tpad \t", u"&#32;&#9;pad&#32;&#9;"},
      {u"in ner", u"in ner", u"in ner"},
      {u"two\r\nlines", u"two\r\nlines", u"two&#13;&#10;lines"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    unistr a(c.in), b(c.in);
    EXPECT_EQ(xml_escape(a).view(), c.escape);
    EXPECT_EQ(xml_escape_value(b).view(), c.escape_value);
    EXPECT_EQ(xml_unescape(b).view(), c.in);
  }
}

TEST(XmlEscape, UnescapeTable) {
  struct Case {
    std::u16string in, out;
  };
  const std::vector<Case> cases = {
      {u"&amp;&lt;&gt;&quot;&apos;", u"&<>\"'"},
      {u"&#65;&#x42;&#X43;", u"ABC"},
      {u"&#x1F600;", u"\U0001F600"},
      {u"&amp;amp;", u"&amp;"},  // one level only
      {u"AT&T; a & b &", u"AT&T; a & b &"},
      {u"&#0; &#xD800; &#x110000; &#; &#x; &#12a;", u"&#0; &#xD800; &#x110000; &#; &#x; &#12a;"},
      {u"&#0000000065;", u"&#0000000065;"},  // longer than any reference
  };
  for (const Case& c : cases) {
    unistr t(c.in);
    EXPECT_EQ(xml_unescape(t).view(), c.out);
  }
}

// Names go into some documents as they are: only what would not read back as itself changes.
TEST(XmlEscape, RawTextReadsBackAsItself) {
  struct Case {
    std::u16string in, raw;
  };
  const std::vector<Case> cases = {
      {u"a&b.txt", u"a&b.txt"},
      {u" edge ", u" edge "},
      {u"R&D; AT&T 'a'", u"R&D; AT&T 'a'"},
      {u"&amp; literally", u"&amp;amp; literally"},
      {u"&#65;&lt", u"&amp;#65;&lt"},
      {u"a<b>\"c\"\r\n", u"a&lt;b&gt;&quot;c&quot;&#13;&#10;"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    xml_raw_text_append(c.in, out);
    EXPECT_EQ(out, c.raw);
    unistr back(out);
    EXPECT_EQ(xml_unescape(back).view(), c.in);
  }
}

}  // namespace
}  // namespace qr
