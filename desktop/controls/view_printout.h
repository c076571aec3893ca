#pragma once
// How a form view prints: one page with a picture of the view as it shows on the screen,
// scaled to fit the page. The picture is taken when the print-out is made, before the print
// dialog covers the view; where the screen cannot be read the page stays blank.
//
//   view_printout page(view, title);
//   wxPrinter printer;
//   printer.Print(view, &page, true);  // the print dialog first

#include <wx/bitmap.h>
#include <wx/print.h>

#include <string>

namespace qr::desktop {

class view_printout : public wxPrintout {
 public:
  view_printout(wxWindow* view, const wxString& title);

  bool OnPrintPage(int page) override;
  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* min_page, int* max_page, int* from_page, int* to_page) override;

  const wxBitmap& picture() const { return picture_; }

 private:
  wxBitmap picture_;
};

// The file "Print to File" writes: `offer_print_file` sets it before the print dialog shows
// (the dialog offers it), `print_file` reads what the user chose ("" when none is known).
// Both work on the toolkit's own print settings, which wx does not reach.
void offer_print_file(wxPrintData& data, const std::string& file);
std::string print_file(wxPrintData& data);

}  // namespace qr::desktop
