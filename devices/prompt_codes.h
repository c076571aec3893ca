#pragma once
// Prompt codes and answers. The device layer cannot talk to the user: when it needs a medium
// or a decision it raises a numbered prompt with up to three texts through the prompt sink of
// its last open and waits for the answer, a message-box result. The wording belongs to the
// program that shows the box.

#include <functional>

namespace qr::dev {

// Message-box answers.
enum prompt_answer : int {
  answer_ok = 1,
  answer_cancel = 2,
  answer_abort = 3,
  answer_retry = 4,
  answer_ignore = 5,
  answer_yes = 6,
  answer_no = 7,
};

// Codes raised by the local media device.
enum prompt_code : int {
  prompt_next_disc = 2,          // the disc is full, the next one is wanted (OK-Cancel)
  prompt_erase_refused = 8,      // the disc library would not start erasing
  prompt_write_not_started = 9,  // the disc write did not start
  prompt_cd_write_started = 10,
  prompt_cd_write_ended = 11,
  prompt_missing_disc_file = 12, // reading: a set file is not on the disc (OK-Cancel)
  prompt_no_disc = 15,           // no disc in the drive (OK-Cancel)
  prompt_session_unreadable = 17,  // the disc's last session cannot be imported (OK-Cancel)
  prompt_dvd_write_started = 19,
  prompt_dvd_write_ended = 20,
  prompt_erase_started = 21,
  prompt_erase_ended = 22,
  prompt_burn_failed = 23,       // the burn failed: another disc? (Yes-No)
  prompt_media_changed = 24,
  prompt_disc_no_room = 43,      // too little room on the disc (OK-Cancel)
  prompt_insert_disk = 25,      // no disk in the removable drive (Retry-Cancel)
  prompt_disk_no_room = 26,     // under 1024 bytes free on the disk (Retry-Cancel)
  prompt_next_disk = 27,        // the disk is full, the next one is wanted (OK-Cancel)
  prompt_missing_set_file = 28, // reading: a set file is missing (OK-Cancel)
  prompt_tape_not_ready = 29,   // no tape, or the drive is not ready (Retry-Cancel)
  prompt_tape_protected = 30,   // writing to a write-protected tape (Retry-Cancel)
  prompt_tape_loading = 31,     // appending while the tape is being loaded (Retry-Cancel)
  prompt_tape_unknown_read = 32,   // reading a tape without a set header (Abort-Retry-Ignore)
  prompt_tape_unknown_write = 33,  // writing to a tape without a set header (Abort-Retry-Ignore)
  prompt_confirm_destroy = 34,  // confirm destroying a tape's data (Yes-No)
  prompt_wrong_tape_read = 35,     // job label, tape label (Abort-Retry-Ignore)
  prompt_wrong_tape_overwrite = 36,  // job label, tape label (Abort-Retry-Ignore)
  prompt_wrong_tape_append = 37,   // job label, tape label (Abort-Retry-Ignore)
  prompt_foreign_tape_append = 38, // tape label not in the catalogue (Abort-Retry-Ignore)
  prompt_next_tape = 39,        // span number, job label (OK-Cancel)
  prompt_next_tape_failed = 40, // the continuation tape cannot be prepared
  prompt_wrong_verify_tape = 44,   // job label, span number (Abort-Retry-Ignore)
  prompt_set_file_exists = 42,  // the set file exists on the medium (Abort-Retry-Ignore)
};

// A text that carries nothing.
inline constexpr char prompt_blank[] = " ";

// The prompt sink: code and three texts in, the answer out. The engine wires it to the job
// request's message procedure; it may block while a user decides.
using prompt_sink = std::function<int(int code, const char* text1, const char* text2,
                                      const char* text3)>;

// Calls the sink, passing " " for a null or empty text. Without a sink every prompt is
// answered answer_cancel, as the service does when nobody is there to answer.
int raise_prompt(const prompt_sink& sink, int code, const char* text1 = nullptr,
                 const char* text2 = nullptr, const char* text3 = nullptr);

// Prompts that overwrite data unless answered with one of their own "go on" buttons. Cancel
// (also what arrives when nobody answers) or an answer the box cannot give means refusal.
// Prompt 42 (Abort-Retry-Ignore): only Ignore overwrites.
inline bool overwrite_confirmed(int answer) { return answer == answer_ignore; }
// Prompt 34 (Yes-No): only Yes destroys the data.
inline bool destroy_confirmed(int answer) { return answer == answer_yes; }

}  // namespace qr::dev
