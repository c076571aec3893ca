/*
 * Shows a start page in an HTML window and turns clicks on its links into program commands. The
 * constructor stores the pictures in the memory file system before it loads a page, because the
 * built-in page fetches them from there. Loading prefers the program folder's own page and falls
 * back to the one put together from rows here. A clicked link is looked up as a command, which is
 * then run on the spot or posted to the frame as a menu event.
 */
#include "desktop/app/window/welcome_page.h"

#include <unistd.h>

#include <wx/artprov.h>
#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include "desktop/app/desktop_texts.h"
#include "desktop/app/frame_commands.h"
#include "desktop/app/welcome_links.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/main_frame.h"
#include "desktop/app/window/message.h"
#include "platform/process/program_start.h"

namespace qr::desktop {
namespace {

// The built-in page's pictures, by the names the page gives them, and the art they show.
struct picture {
  const char* name;
  wxArtID art;
};
const picture pictures[] = {
    {"backup.png", wxART_FILE_SAVE},
    {"wizard.png", wxART_TIP},
    {"restore.png", wxART_UNDO},
    {"logs.png", wxART_REPORT_VIEW},
    {"schedule.png", wxART_LIST_VIEW},
    {"devices.png", wxART_HARDDISK},
    {"options.png", wxART_EXECUTABLE_FILE},
    {"help.png", wxART_HELP},
    {"recovery.png", wxART_CDROM},  // a recovery starts from the boot disc
};

// One row of the built-in page: a picture and a link with the line that says what it does.
wxString row(const char* picture_name, const char* link, const char* title, const char* text) {
  // The link goes in twice, for the picture and for the title. The arguments are not escaped, so
  // title and text must already be valid HTML.
  return wxString::Format(
      "<tr><td valign=\"top\"><a href=\"%s\"><img src=\"memory:welcome/%s\"></a></td>"
      "<td><a href=\"%s\"><b>%s</b></a><br>%s</td></tr>",
      link, picture_name, link, title, text);
}

}  // namespace

wxString built_in_welcome_page() {
  wxString page =
      "<html><body><h2>Welcome to " + wxString::FromUTF8(app_title) + "</h2>"
      "<p>Back up and restore your files and your system's state to disks, discs and tapes. "
      "Choose what to do:</p><table cellspacing=\"8\">";
  // The second argument is what OnLinkClicked passes to welcome_command, so it must be a word
  // known there; the title is only shown, as with the link "Options" under the title "Settings".
  page += row("wizard.png", "Wizard", "Backup and Restore Wizard",
              "Let the wizard guide you through a backup or a restore.");
  page += row("backup.png", "Backup", "Backup", "Choose files and folders and back them up.");
  page += row("restore.png", "Restore", "Restore",
              "Bring back files from a backup set.");
  page += row("recovery.png", "DisasterRecv", "Disaster Recovery",
              "Restore a whole system after a failure.");
  page += row("logs.png", "Logs", "Logs", "See what your jobs did.");
  page += row("schedule.png", "Schedule", "Schedule", "Run backup jobs at set times.");
  page += row("devices.png", "Devices", "Devices", "Look after your drives, discs and tapes.");
  page += row("options.png", "Options", "Settings", "Set the options every new job starts with.");
  page += row("help.png", "Help", "Help", "Read how the program works.");
  page += "</table></body></html>";
  return page;
}

namespace {

// The pictures go into the memory file system once per program.
void add_pictures() {
  // The memory files belong to the whole program, not to one page, so a second page must not add
  // the same names again.
  static bool added = false;
  if (added) return;
  added = true;
  wxFileSystem::AddHandler(new wxMemoryFSHandler);
  // AddFile encodes the image as PNG, which needs this handler; it is added only if no other code
  // has registered one.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  for (const picture& p : pictures) {
    const wxBitmap art = wxArtProvider::GetBitmap(p.art, wxART_OTHER, wxSize(32, 32));
    wxMemoryFSHandler::AddFile(wxString("welcome/") + p.name, art.ConvertToImage(),
                               wxBITMAP_TYPE_PNG);
  }
}

}  // namespace

welcome_page::welcome_page(wxWindow* parent, wxWindowID id)
    : wxHtmlWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO) {
  add_pictures();
  load();
}

void welcome_page::load() {
  const std::string own = desktop_state::get().program_folder + "/welcome.htm";
  // A missing or unreadable file is passed over before LoadFile sees it, and a failed LoadFile
  // also ends in the built-in page.
  if (::access(own.c_str(), R_OK) == 0 && LoadFile(wxFileName(wxString::FromUTF8(own)))) return;
  SetPage(built_in_welcome_page());
}

void welcome_page::OnLinkClicked(const wxHtmlLinkInfo& link) {
  const int command = welcome_command(link.GetHref().utf8_string());
  // Zero means the link is no command, so the base class follows it as an ordinary link.
  if (command == 0) {
    wxHtmlWindow::OnLinkClicked(link);
    return;
  }
  auto* frame = dynamic_cast<main_frame*>(wxGetTopLevelParent(this));
  if (command == welcome_disaster_recovery) {
    if (frame) frame->RunWizard(1);
    return;
  }
  if (command == welcome_readme) {
    const std::string readme = desktop_state::get().program_folder + "/ReadMe.Html";
    // A missing file and a viewer that fails to start give the user the same message.
    if (::access(readme.c_str(), R_OK) != 0 || proc::open_with_viewer(readme) != 0)
      show_text(this, not_present_text, wxOK | wxICON_INFORMATION);
    return;
  }
  if (frame) {
    // The event is queued, so the command starts after this click handler has returned.
    wxCommandEvent event(wxEVT_MENU, window_id(command));
    wxPostEvent(frame, event);
  }
}

wxWindow* make_welcome_page(wxWindow* parent, wxWindowID id) {
  return new welcome_page(parent, id);
}

}  // namespace qr::desktop
