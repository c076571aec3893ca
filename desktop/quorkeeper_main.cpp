// quorkeeper: the desktop program. Its views and dialogs come from the folders of desktop/;
// each is installed into the main frame here, one line each (desktop/app/window/main_view.h).
#include "desktop/app/window/desktop_app.h"
#include "desktop/app/window/main_view.h"
#include "desktop/backup/window/tree_page.h"
#include "desktop/options/window/program_options_sheet.h"

namespace {

class quorkeeper : public qr::desktop::desktop_app {
 public:
  bool OnInit() override {
    qr::desktop::desktop_parts& parts = qr::desktop::parts();
    parts.global_settings = qr::desktop::options::RunGlobalSettings;
    parts.views[qr::desktop::backup_view] = qr::desktop::make_tree_page;
    return desktop_app::OnInit();
  }
};

}  // namespace

wxIMPLEMENT_APP(quorkeeper);
