// Every prompt code's wording, buttons and foreground flag, the answer of a closed box, and
// the service's texts kept inside their place.

#include <gtest/gtest.h>

#include <string>

#include "monitor/prompt_table.h"

namespace qr::monitor {
namespace {

using B = button_set;

// One call of describe_prompt and the view it must give back: code, msg, msg2 and import_shown go
// in, the other fields are compared with the result. The effect has no column because every row
// must give a message box.
struct box_case {
  int32_t code;
  const char* msg;
  const char* msg2;
  // Changes the wording of codes 12 and 28 here. With false, code 12 names the disc number and the
  // file ("disc number 2 (need file a.qbk)"). With true the number in msg2 is dropped and only the
  // file is named. The other rows are tried with false alone.
  bool import_shown;
  const char* text;
  B buttons;
  bool foreground;
};

// Codes 4 and 14 show msg as the whole text, and their rows carry percent signs so that using msg
// as a format string would change the result. In codes 12 and 28 msg is the file and msg2 the
// number, though the text names the number first; a swap of the two shows up at once.
const box_case box_cases[] = {
    {2, "3", "", false, "Please insert media for disc number 3", B::ok_cancel, true},
    {4, "Overwrite set %s%n?", "", false, "Overwrite set %s%n?", B::yes_no, true},
    {6, "", "", false, "Please insert a blank disc.", B::retry_cancel, true},
    {7, "", "", false,
     "The disc is not blank and will be overwritten.\nDo you want to use this disc?",
     B::yes_no_cancel, true},
    {8, "", "", false, "Erase failed. Please insert a new disc.", B::ok, true},
    {9, "", "", false, "Disc write failed.", B::ok, true},
    {12, "a.qbk", "2", false, "Please insert disc number 2 (need file a.qbk)", B::ok_cancel, true},
    {12, "a.qbk", "2", true, "Please insert disc with file a.qbk", B::ok_cancel, true},
    {14, "Job says 100%d", "", false, "Job says 100%d", B::ok, true},
    {15, "", "", false, "Please insert a blank disc.", B::retry_cancel, true},
    {16, "", "", false,
     "The disc is closed and/or no more sessions can be added\nPlease insert another disc.",
     B::retry_cancel, true},
    {17, "", "", false, "Cannot import previous session.", B::retry_cancel, false},
    {18, "", "", false, "Cannot add anymore sessions at this time. Please insert another disc",
     B::retry_cancel, true},
    {23, "", "", false, "The disc writing failed. Do you want to retry?", B::yes_no, true},
    {24, "", "", false, "Please reload the disc in the drive", B::ok, true},
    {25, "", "", false, "Please insert a disk", B::retry_cancel, true},
    {26, "", "", false, "There is not enough free space on the disk. Please insert another disk",
     B::retry_cancel, true},
    {27, "4", "", false, "Please insert media for disk number 4", B::ok_cancel, true},
    {28, "b.qbk", "5", false, "Please insert disk number 5 (need file b.qbk)", B::ok_cancel, true},
    {28, "b.qbk", "5", true, "Please insert disk with file b.qbk", B::ok_cancel, true},
    {29, "", "", false, "There is no media in the drive", B::retry_cancel, false},
    {30, "", "", false, "The media is write protected", B::retry_cancel, false},
    {31, "", "", false, "The media is full", B::retry_cancel, false},
    {32, "", "", false, "The media format is not recognized.", B::retry_cancel, false},
    {33, "", "", false, "The media format is not recognized.\nPress Ignore to overwrite it.",
     B::abort_retry_ignore, false},
    {34, "", "", false, "Warning - this will destroy any existing data.\nAre you sure?", B::yes_no,
     false},
    {35, "M1", "M2", false,
     "You requested to read from media \"M1\" but media \"M2\" is in the drive.", B::retry_cancel,
     false},
    {36, "M1", "M2", false,
     "You requested to write to media \"M1\" but media \"M2\" is in the drive.\nPress Ignore to "
     "overwrite it.",
     B::abort_retry_ignore, false},
    {37, "M1", "M2", false,
     "You requested to append to media \"M1\" but media \"M2\" is in the drive.\nPress Ignore to "
     "append to media \"M2\" anyway.",
     B::abort_retry_ignore, false},
    {38, "M1", "", false,
     "Media \"M1\" doesn't exist in the database.\nPress Ignore to ovewrite the media.",
     B::abort_retry_ignore, false},
    {39, "2", "", false,
     "The tape has been filled.\nPlease insert continuation media for tape number 2", B::ok_cancel,
     true},
    {40, "", "", false, "There was an error initializing new media", B::ok_cancel, true},
    {41, "T7", "", false, "Continuation media \"T7\" is about to be overwritten.", B::ok_cancel,
     false},
    {42, "", "", false,
     "A backup set with the same name already exists on the media.\nPressing Ignore will "
     "overwrite the media",
     B::abort_retry_ignore, false},
    {43, "", "", false, "There is not enough free space on the disc. Please insert another disc",
     B::retry_cancel, true},
    {44, "M9", "3", false, "Please insert media \"M9\" (sequence \"3\") for verify.",
     B::retry_cancel, false},
    // A service text holding "%s" is placed as it is; it never takes the next argument.
    {35, "%s", "%s%s", false,
     "You requested to read from media \"%s\" but media \"%s%s\" is in the drive.",
     B::retry_cancel, false},
};

TEST(PromptTable, EveryBoxCodeShowsItsTextButtonsAndForeground) {
  for (const box_case& c : box_cases) {
    // Names the code when a check fails. Codes 12, 28 and 35 have two rows each, so there the
    // printed text is needed to tell which row it was.
    SCOPED_TRACE(c.code);
    const prompt_view v = describe_prompt(c.code, c.msg, c.msg2, c.import_shown);
    EXPECT_EQ(v.effect, prompt_effect::message_box);
    // The whole text is compared, line breaks and quotation marks included, so a change of wording
    // has to be made in the table above as well.
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.buttons, c.buttons);
    EXPECT_EQ(v.foreground, c.foreground);
  }
}

TEST(PromptTable, SilentCodesAnswerAtOnceAndSetTheDiscDisplay) {
  struct silent {
    int32_t code;
    prompt_effect effect;
    // Stays 0 for the effects that set no mode, but 0 is also a real mode for codes 11, 20 and 22.
    // Only together with effect does it tell "set to 0" from "not set".
    int disc_mode;
  };
  // Together with box_cases these rows cover the codes 2 to 44 without a gap. The last three, 1,
  // 45 and -7, lie outside that run and must do nothing rather than show a box.
  const silent cases[] = {
      {3, prompt_effect::nothing, 0},        {5, prompt_effect::open_progress, 0},
      {10, prompt_effect::disc_mode, 1},     {11, prompt_effect::disc_mode, 0},
      {13, prompt_effect::nothing, 0},       {19, prompt_effect::disc_mode, 2},
      {20, prompt_effect::disc_mode, 0},     {21, prompt_effect::disc_mode, 3},
      {22, prompt_effect::disc_mode, 0},     {1, prompt_effect::nothing, 0},
      {45, prompt_effect::nothing, 0},       {-7, prompt_effect::nothing, 0},
  };
  for (const silent& c : cases) {
    SCOPED_TRACE(c.code);
    const prompt_view v = describe_prompt(c.code, "x", "y", false);
    EXPECT_EQ(v.effect, c.effect);
    EXPECT_EQ(v.disc_mode, c.disc_mode);
  }
}

// Holds only while prompt_text_limit is 258, 259 or 260: the 258 letters must fit and the
// character ending at byte 261 must not. The cut also ends the text; "tail" is not moved up into
// the bytes left over.
TEST(PromptTable, TheServicesTextIsCutAtACharacterBoundary) {
  // 258 bytes of 'a' then a 3-byte character: it does not fit whole and is left out.
  const std::string long_text = std::string(258, 'a') + "\xE2\x82\xAC" + "tail";
  // These two codes add no words of their own, so the view's text is exactly the shortened
  // message.
  for (int32_t code : {4, 14}) {
    const prompt_view v = describe_prompt(code, long_text, "", false);
    EXPECT_EQ(v.text, std::string(258, 'a'));
  }
  const std::string huge(100000, 'b');
  // The limit applies to the service's text alone, not to the finished sentence: the 36 bytes of
  // fixed wording come on top. One-byte letters fill the limit exactly, so no byte is lost to a
  // character boundary.
  EXPECT_EQ(describe_prompt(2, huge, "", false).text.size(),
            std::string("Please insert media for disc number ").size() + prompt_text_limit);
}

TEST(PromptTable, BoundedTextReplacesIllFormedBytes) {
  // Each byte that belongs to no well-formed character becomes one question mark, so the three
  // bytes of the surrogate give three. The literal with \xFF is written in two pieces because a
  // hex escape takes in every hex digit after it, and c is one.
  const struct {
    std::string in;
    // Counts bytes, not characters. With 3, the first two-byte character fits and the second,
    // which would end at byte 4, is dropped whole. With 4, the four-byte character just fits and
    // the x is left out.
    size_t limit;
    std::string out;
  } cases[] = {
      {"abc", 10, "abc"},
      {"ab\xFF" "c", 10, "ab?c"},
      {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},
      {"\xE2\x82", 10, "??"},                 // a character cut short by the sender
      {"\xED\xA0\x80", 10, "???"},            // an encoded surrogate
      {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
      {"\xC0\xAF", 10, "??"},                 // overlong '/'
  };
  for (const auto& c : cases) EXPECT_EQ(bounded_text(c.in, c.limit), c.out) << c.in;
}

}  // namespace
}  // namespace qr::monitor
