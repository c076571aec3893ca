#include "monitor/prompt_table.h"

#include <initializer_list>

namespace qr::monitor {
namespace {

// The length of the well-formed UTF-8 character at the start of `s`, or 0.
size_t character_length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto tail = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!tail(1) || !tail(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (lead == 0xED && b(1) > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;
    if (lead == 0xF4 && b(1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// `pattern` with each "%s" replaced, in order, by the next of `args`; the arguments are
// inserted as they are and never read as a pattern themselves.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
        next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

prompt_view box(std::string text, button_set buttons, bool foreground) {
  prompt_view v;
  v.effect = prompt_effect::message_box;
  v.text = std::move(text);
  v.buttons = buttons;
  v.foreground = foreground;
  return v;
}

prompt_view disc(int mode) {
  prompt_view v;
  v.effect = prompt_effect::disc_mode;
  v.disc_mode = mode;
  return v;
}

constexpr char blank_disc[] = "Please insert a blank disc.";

}  // namespace

std::string bounded_text(std::string_view text, size_t limit) {
  std::string out;
  out.reserve(text.size() < limit ? text.size() : limit);
  size_t i = 0;
  while (i < text.size()) {
    size_t n = character_length(text.substr(i));
    const std::string_view piece = n ? text.substr(i, n) : std::string_view("?");
    if (out.size() + piece.size() > limit) break;
    out += piece;
    i += n ? n : 1;
  }
  return out;
}

std::vector<prompt_answer> buttons_of(button_set set) {
  switch (set) {
    case button_set::ok:
      return {answer_ok};
    case button_set::ok_cancel:
      return {answer_ok, answer_cancel};
    case button_set::yes_no:
      return {answer_yes, answer_no};
    case button_set::yes_no_cancel:
      return {answer_yes, answer_no, answer_cancel};
    case button_set::retry_cancel:
      return {answer_retry, answer_cancel};
    case button_set::abort_retry_ignore:
      return {answer_abort, answer_retry, answer_ignore};
  }
  return {answer_ok};
}

box_icon icon_of(button_set set) {
  switch (set) {
    case button_set::yes_no:
    case button_set::yes_no_cancel:
      return box_icon::question;
    case button_set::retry_cancel:
    case button_set::abort_retry_ignore:
      return box_icon::warning;
    case button_set::ok:
    case button_set::ok_cancel:
      break;
  }
  return box_icon::information;
}

prompt_view describe_prompt(int32_t code, std::string_view msg_in, std::string_view msg2_in,
                            bool import_shown) {
  const std::string msg = bounded_text(msg_in, prompt_text_limit);
  const std::string msg2 = bounded_text(msg2_in, prompt_text_limit);
  using B = button_set;
  switch (code) {
    case 2:
      return box("Please insert media for disc number " + msg, B::ok_cancel, true);
    case 4:
      return box(msg, B::yes_no, true);
    case 5: {
      prompt_view v;
      v.effect = prompt_effect::open_progress;
      return v;
    }
    case 6:
    case 15:
      return box(blank_disc, B::retry_cancel, true);
    case 7:
      return box("The disc is not blank and will be overwritten.\nDo you want to use this disc?",
                 B::yes_no_cancel, true);
    case 8:
      return box("Erase failed. Please insert a new disc.", B::ok, true);
    case 9:
      return box("Disc write failed.", B::ok, true);
    case 10:
      return disc(1);
    case 11:
    case 20:
    case 22:
      return disc(0);
    case 12:
      return box(import_shown ? fill("Please insert disc with file %s", {msg})
                              : fill("Please insert disc number %s (need file %s)", {msg2, msg}),
                 B::ok_cancel, true);
    case 14:
      return box(msg, B::ok, true);
    case 16:
      return box("The disc is closed and/or no more sessions can be added\nPlease insert "
                 "another disc.",
                 B::retry_cancel, true);
    case 17:
      return box("Cannot import previous session.", B::retry_cancel, false);
    case 18:
      return box("Cannot add anymore sessions at this time. Please insert another disc",
                 B::retry_cancel, true);
    case 19:
      return disc(2);
    case 21:
      return disc(3);
    case 23:
      return box("The disc writing failed. Do you want to retry?", B::yes_no, true);
    case 24:
      return box("Please reload the disc in the drive", B::ok, true);
    case 25:
      return box("Please insert a disk", B::retry_cancel, true);
    case 26:
      return box("There is not enough free space on the disk. Please insert another disk",
                 B::retry_cancel, true);
    case 27:
      return box("Please insert media for disk number " + msg, B::ok_cancel, true);
    case 28:
      return box(import_shown ? fill("Please insert disk with file %s", {msg})
                              : fill("Please insert disk number %s (need file %s)", {msg2, msg}),
                 B::ok_cancel, true);
    case 29:
      return box("There is no media in the drive", B::retry_cancel, false);
    case 30:
      return box("The media is write protected", B::retry_cancel, false);
    case 31:
      return box("The media is full", B::retry_cancel, false);
    case 32:
      return box("The media format is not recognized.", B::retry_cancel, false);
    case 33:
      return box("The media format is not recognized.\nPress Ignore to overwrite it.",
                 B::abort_retry_ignore, false);
    case 34:
      return box("Warning - this will destroy any existing data.\nAre you sure?", B::yes_no,
                 false);
    case 35:
      return box(fill("You requested to read from media \"%s\" but media \"%s\" is in the drive.",
                      {msg, msg2}),
                 B::retry_cancel, false);
    case 36:
      return box(fill("You requested to write to media \"%s\" but media \"%s\" is in the "
                      "drive.\nPress Ignore to overwrite it.",
                      {msg, msg2}),
                 B::abort_retry_ignore, false);
    case 37:
      return box(fill("You requested to append to media \"%s\" but media \"%s\" is in the "
                      "drive.\nPress Ignore to append to media \"%s\" anyway.",
                      {msg, msg2, msg2}),
                 B::abort_retry_ignore, false);
    case 38:
      return box(fill("Media \"%s\" doesn't exist in the database.\nPress Ignore to ovewrite the "
                      "media.",
                      {msg}),
                 B::abort_retry_ignore, false);
    case 39:
      return box("The tape has been filled.\nPlease insert continuation media for tape number " +
                     msg,
                 B::ok_cancel, true);
    case 40:
      return box("There was an error initializing new media", B::ok_cancel, true);
    case 41:
      return box(fill("Continuation media \"%s\" is about to be overwritten.", {msg}),
                 B::ok_cancel, false);
    case 42:
      return box("A backup set with the same name already exists on the media.\nPressing "
                 "Ignore will overwrite the media",
                 B::abort_retry_ignore, false);
    case 43:
      return box("There is not enough free space on the disc. Please insert another disc",
                 B::retry_cancel, true);
    case 44:
      return box(fill("Please insert media \"%s\" (sequence \"%s\") for verify.", {msg, msg2}),
                 B::retry_cancel, false);
    default:  // 3, 13 and codes outside 2..44
      return {};
  }
}

}  // namespace qr::monitor
