/*
 * Gives each test its own temporary folder with freshly opened selection tables, and wraps the
 * calls that tests repeat. SetUp must set the environment before it opens the tables, because
 * their folder is found through XDG_STATE_HOME; TearDown closes them before it removes the folder.
 * The row helpers are static and act on the module's shared tables, so they work only between
 * those two.
 */
#include "selection/tests/selection_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include "platform/fs/drive_map.h"
#include "platform/fs/path_mapping.h"
#include "foundation/unistr.h"
#include "selection/qrselection.h"

namespace qr::selection::testing {

void selection_test::SetUp() {
  // mkdtemp writes the final name into this buffer, so work_ is taken from it only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qrsel-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  work_ = pattern;
  ::setenv("XDG_STATE_HOME", (work_ / "state").c_str(), 1);
  ::unsetenv("QR_DRIVES");
  fs::reload_drive_map();
  ASSERT_EQ(OpenCheckboxTable("C:\\unused"), 0);
}

void selection_test::TearDown() {
  CloseCheckboxTable();
  std::error_code ec;
  std::filesystem::remove_all(work_, ec);
}

std::string selection_test::windows_path(const std::filesystem::path& host) {
  std::u16string w;
  if (fs::to_windows_path(host.string(), w) != fs::ok) return {};
  return unistr(std::u16string_view(w)).utf8();
}

int selection_test::add(const std::string& path, bool folder, int table, uint32_t handle,
                        int wanted, int not_selectable) {
  int state = wanted;
  return AddFilesRecord(path.c_str(), folder ? 1 : 0, 0, handle, -1, state, 0, 0, not_selectable,
                        table, 0, 0, 0);
}

int selection_test::state_of(const std::string& path, int table) {
  int state = -1;
  GetCheckboxState(path.c_str(), state, table);
  return state;
}

bool selection_test::run_python(const std::vector<std::string>& args, std::string& output) {
  std::string command = "/usr/bin/python3";
  for (const std::string& a : args) command += " '" + a + "'";
  // Error output is merged in, so a failing script's message reaches the test report.
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  output.clear();
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return ::pclose(pipe) == 0;
}

}  // namespace qr::selection::testing
