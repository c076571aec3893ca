#pragma once
// The Notification page: how much log the engine writes, whether it is mailed or printed, and
// when the user is told; the e-mail settings dialog opens from it. Its mode comes from the
// sheet: 0 Global Settings, 1 a backup job, 2 the restore sheet.

#include "desktop/options/notification_rules.h"
#include "desktop/options/window/option_page.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;

namespace qr::desktop::options {

class notification_page : public option_page {
 public:
  notification_page(wxWindow* parent, const option_session& session, int mode);
  wxString title() const override { return "Notification"; }
  void load() override;
  bool leave() override;
  void store() override;

 private:
  notification_state state() const;
  void show_state(const notification_state& s);
  void apply_rules();
  void open_email_settings();

  int mode_;
  wxRadioButton* log_[3];
  wxRadioButton* notify_[4];
  wxCheckBox *email_, *backup_logs_, *restore_logs_, *print_;
  wxButton* settings_;
};

}  // namespace qr::desktop::options
