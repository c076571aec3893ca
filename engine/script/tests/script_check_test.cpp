// The look a run copy gets before its job is admitted: each file gets the verdict of what is
// truly wrong with it, and a script within the limits passes however its text is laid out.

#include "engine/script/script_check.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/script/tests/job_script_fixture.h"
#include "foundation/xml_reader.h"

namespace qr::engine::testing {
namespace {

// Puts the text into a temporary file, since the check takes a descriptor. If no file can be made
// the verdict is unreadable, which no case expects, so the test fails instead of passing by
// chance.
script_verdict verdict_of(const std::string& text) {
  FILE* file = std::tmpfile();
  if (file == nullptr) return script_verdict::unreadable;
  std::fwrite(text.data(), 1, text.size(), file);
  // The check reads the descriptor and would miss what is still in the stream's buffer. Writing
  // also leaves the offset at the end of the text, hence the rewind that follows.
  std::fflush(file);
  ::lseek(::fileno(file), 0, SEEK_SET);
  const script_verdict verdict = check_job_script(::fileno(file));
  std::fclose(file);
  return verdict;
}

// A backup script with `text` in an element of its own.
std::string with_text(const std::string& text) {
  return backup_script("<description>" + text + "</description>");
}

TEST(ScriptCheck, EachFileGetsTheVerdictOfWhatIsWrongWithIt) {
  // More than three times the token limit in total, but made of short words: the limit holds for a
  // single word, not for the whole text of an element.
  std::string words;
  while (words.size() < 3 * max_xml_token) words += "a long text of words ";
  // The two limit cases go one past their limit. The first cut comes just before an end tag, where
  // the markup so far is complete but elements are still open; the second loses the closing
  // bracket of the last end tag.
  const struct {
    const char* what;
    std::string text;
    script_verdict verdict;
  } cases[] = {
      {"a whole script", backup_script(""), script_verdict::ok},
      {"a text of many words, larger than a token may be", with_text(words), script_verdict::ok},
      {"one word longer than the reader takes",
       with_text(std::string(max_xml_token + 1, 'w')), script_verdict::word_too_long},
      {"more markup open at once than the reader takes",
       with_text(std::string(max_open_markup + 1, '<')), script_verdict::markup_too_deep},
      {"plain text", "this is no job script\n", script_verdict::not_xml},
      {"empty", "", script_verdict::not_xml},
      {"cut in the selection",
       backup_script("").substr(0, backup_script("").find("</writedevice>")),
       script_verdict::cut_short},
      {"cut in the last end tag",
       backup_script("").substr(0, backup_script("").rfind('>')), script_verdict::cut_short},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict_of(c.text), c.verdict) << c.what;
}

TEST(ScriptCheck, TheRefusalSaysWhy) {
  const std::string path = "~x/5f3a21c0.xml";
  const struct {
    script_verdict verdict;
    const char* says;
  } cases[] = {
      {script_verdict::word_too_long, "holds a name, word or run of blanks of more than 1 MiB"},
      {script_verdict::markup_too_deep, "holds more than 128 markup constructs open at once"},
      {script_verdict::cut_short, "ends before its elements are closed"},
  };
  // The path and the reason must follow each other in this wording; what the message says around
  // them is left free.
  for (const auto& c : cases)
    EXPECT_NE(script_verdict_text(c.verdict, path).find("The job script " + path + " " + c.says),
              std::string::npos)
        << script_verdict_text(c.verdict, path);
  EXPECT_EQ(script_verdict_text(script_verdict::ok, path), "");
}

}  // namespace
}  // namespace qr::engine::testing
