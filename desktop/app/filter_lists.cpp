/*
 * Makes the two default filter files in the program folder and loads them as lists of lines.
 * Creation and loading build their paths with the same helper, and nothing is cached, so a later
 * load reads the files again.
 */
#include "desktop/app/filter_lists.h"

#include "desktop/app/crlf_lines.h"
#include "desktop/app/private_file.h"
#include "foundation/text_lines.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/fs/special_folders.h"

namespace qr::desktop {
namespace {

std::string program_file(const char* name) { return fs::program_folder_host() + "/" + name; }

// Every line of the file without its end, read as the engine reads it (UTF-8, or UTF-16
// with its mark); none when it cannot be opened.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return lines;
  std::u16string line;
  while (read_whole_text_line(file, line) == whole_line::read) {
    // The end is tested before it is removed, so a line handed over without one keeps its last
    // character.
    if (line.ends_with(u'\n')) line.pop_back();
    lines.push_back(fs::to_utf8(line));
  }
  close_text_file(file);
  return lines;
}

}  // namespace

std::vector<std::string> default_exclusion_lines() {
  std::u16string program;
  // When the Windows form of the program folder cannot be had, the host path stands in, so the
  // list still gets its fourth line.
  if (fs::program_folder(program) != fs::ok) program = fs::from_utf8(fs::program_folder_host());
  return {"*.qk7", "win386.swp", "pagefile.sys", fs::to_utf8(program) + "\\Data\\*"};
}

void CreateDefaultFilterLists() {
  create_new_file(program_file(default_exclusion_file), join_text_lines(default_exclusion_lines()),
                  fs::shared_list_mode);
  create_new_file(program_file(default_inclusion_file), join_text_lines({""}),
                  fs::shared_list_mode);
}

void LoadDefaultFilterLists(const OptionsRecord& options, filter_lists& lists) {
  // Both lists are emptied first, so an option that is off leaves an empty list and not the lines
  // of an earlier load.
  lists.exclude.clear();
  lists.include.clear();
  if (options.Excl_Defa_Filter) lists.exclude = read_lines(program_file(default_exclusion_file));
  if (options.Incl_Defa_Filter) lists.include = read_lines(program_file(default_inclusion_file));
}

}  // namespace qr::desktop
