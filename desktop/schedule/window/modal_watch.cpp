#include "desktop/schedule/window/modal_watch.h"

#include <wx/modalhook.h>

namespace qr::desktop::schedule {
namespace {

class modal_counter : public wxModalDialogHook {
 public:
  int open = 0;

 protected:
  int Enter(wxDialog*) override {
    ++open;
    return wxID_NONE;  // the dialog runs as usual
  }
  void Exit(wxDialog*) override {
    if (open > 0) --open;
  }
};

modal_counter* counter = nullptr;

}  // namespace

void watch_modal_dialogs() {
  if (counter) return;
  counter = new modal_counter;  // lives as long as the program
  counter->Register();
}

bool modal_dialog_open() { return counter && counter->open > 0; }

}  // namespace qr::desktop::schedule
