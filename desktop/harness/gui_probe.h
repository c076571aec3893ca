#pragma once
// What a window test asks of the display and of the files a program wrote, through the same
// outside tools a person would use: xdotool and xwininfo for windows, python3-dbfread for
// tables. No wx header: the probes look at the display from outside the program under test.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "desktop/harness/patience.h"

namespace qr::gui_test {

using std::chrono::milliseconds;

// Runs a tool by its argument vector (never through a shell) and gives its standard output;
// `status` takes its exit status (-1 when it did not run or did not exit). Safe to call from
// several threads at once.
std::string output_of(const std::vector<std::string>& argv, int* status = nullptr);

// Asks `done` every 50 ms until it holds or `patience` has passed; whether it held.
bool wait_until(const std::function<bool()>& done, milliseconds patience);

// The ids of the visible windows whose title matches `title` (a regular expression, as
// xdotool takes it), waiting up to `patience` for one to appear.
std::vector<unsigned long> find_windows(const std::string& title,
                                        milliseconds patience = event_patience);

// The tray host's panel window (trayer), or 0.
unsigned long tray_window();
// The windows docked into the tray host: the icons of the programs that show one.
std::vector<unsigned long> tray_icons();
// Waits up to `patience` for the tray to hold more than `known` icons.
bool wait_for_tray_icons(size_t known, milliseconds patience = event_patience);

// Answers the message box titled `title`: focuses it and presses `key` (an xdotool key name:
// "Return" for the default button, "Escape" to close it, or a mnemonic such as "alt+n").
bool answer_message_box(const std::string& title, const std::string& key,
                        milliseconds patience = event_patience);

// The rows of a table as python3-dbfread reads them: each row's `fields`, joined by '|'.
std::vector<std::string> table_rows(const std::string& dbf_path,
                                    const std::vector<std::string>& fields);
// The CB_STATE of each row of a selection table, by FILE_PTH, as dbfread reads them.
std::map<std::string, int> check_states(const std::string& dbf_path);

// With QR_SCREENSHOTS naming a folder, saves the display there as <name>.png (ImageMagick's
// import), for people to look at what a user sees; nothing otherwise.
void save_display(const std::string& name);

// The ids of the running processes started from the program file `program` (their argv[0]),
// such as the trays the desktop starts, which are no children of the test: only those of the
// test's own harness (their environment names its state folder), when it runs in one.
std::vector<int> processes_of(const std::string& program);

// Waits up to `patience` for the process `pid` to have done its work: its processor time has
// grown by no more than a fiftieth of the time watched over half a second, as a program
// waiting for input does. A window test clicks a program that has settled, so that a click
// is not taken while the program is still filling a view and lost. False when it did not
// settle, or when the process is gone.
bool wait_for_idle(int pid, milliseconds patience = event_patience);

}  // namespace qr::gui_test
