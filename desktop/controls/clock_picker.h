#pragma once
// A time-of-day picker that shows the user's clock without seconds ("h:mm tt", "H:mm"...,
// clock_text.h): a text the user may type in, and a spin button (or the Up and Down keys) that
// steps the part the caret stands in. The toolkit's own picker always shows seconds.

#include <wx/datetime.h>
#include <wx/panel.h>

#include "desktop/controls/clock_text.h"

class wxTextCtrl;
class wxSpinButton;

namespace qr::desktop {

class clock_picker : public wxPanel {
 public:
  clock_picker(wxWindow* parent, wxWindowID id, clock_setting setting,
               const wxDateTime& value = wxDateTime::Now());

  // Takes the hour and minute of `value`.
  void SetValue(const wxDateTime& value);
  // Today at the picked hour and minute, seconds 0; a time being typed counts once it reads
  // as one.
  wxDateTime GetValue() const;

  clock_setting setting() const { return setting_; }
  wxTextCtrl* text() const { return text_; }

 private:
  clock_time typed() const;
  void show();
  void commit();
  void step(int by);

  clock_setting setting_;
  clock_time time_;
  wxTextCtrl* text_;
  wxSpinButton* spin_;
};

}  // namespace qr::desktop
