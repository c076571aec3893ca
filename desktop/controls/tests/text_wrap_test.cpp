// Wrapping a message into a box: breaks at blanks, a path too long for a line broken after a
// separator, nothing lost and no line wider than the box.
#include "desktop/controls/text_wrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qr::desktop {
namespace {

// One unit a character.
int characters(std::wstring_view line) { return int(line.size()); }

TEST(TextWrap, BreaksAtBlanksThenInsideWordsTooLongForALine) {
  struct Case {
    const wchar_t* text;
    int width;
    const wchar_t* lines;
  } cases[] = {
      {L"short text", 20, L"short text"},
      {L"one two three four", 9, L"one two\nthree\nfour"},
      {L"The file /home/ann/.local/state/quorkeeper/settings.reg is a pipe.", 16,
       L"The file\n/home/ann/\n.local/state/\nquorkeeper/\nsettings.reg is\na pipe."},
      {L"C:\\Users\\Ann\\Documents\\job.qkp", 12, L"C:\\Users\\\nAnn\\\nDocuments\\\njob.qkp"},
      {L"abcdefghijklmnop", 5, L"abcde\nfghij\nklmno\np"},  // no separator: cut where it must
      {L"first line\nsecond line here", 11, L"first line\nsecond line\nhere"},
      {L"ab", 0, L"a\nb"},
      {L"", 10, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    const std::wstring wrapped = wrap_text(c.text, c.width, characters);
    EXPECT_EQ(wrapped, c.lines);
    // Every line fits (a width nothing fits gives one character a line), and only blanks
    // became line feeds.
    size_t start = 0;
    for (size_t feed; (feed = wrapped.find(L'\n', start)) != std::wstring::npos; start = feed + 1)
      EXPECT_LE(int(feed - start), std::max(c.width, 1));
    std::wstring joined = wrapped, original = c.text;
    for (std::wstring* s : {&joined, &original})
      s->erase(std::remove_if(s->begin(), s->end(),
                              [](wchar_t ch) { return ch == L' ' || ch == L'\n'; }),
               s->end());
    EXPECT_EQ(joined, original);
  }
}

}  // namespace
}  // namespace qr::desktop
