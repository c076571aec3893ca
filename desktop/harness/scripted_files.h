#pragma once
// A stand-in for a file dialog that a window lets tests replace (the file dialog of Save As, of
// Browse): each call notes the folder the dialog would open in and hands out the next answer
// given, and Cancel (nothing) once they are used up.
//
//   gui_test::scripted_files files;
//   files.answers = {folder + "/kept"};
//   view->ask_save_path = std::ref(files);

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qr::gui_test {

struct scripted_files {
  std::deque<std::string> answers;
  std::vector<std::string> folders;

  template <class Window>
  std::optional<std::string> operator()(Window*, const std::string& folder) {
    folders.push_back(folder);
    if (answers.empty()) return std::nullopt;
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

}  // namespace qr::gui_test
