/*
 * Declares five option pages, each of which loads its controls from a record, reacts to clicks
 * while shown and writes back on store(). The controls hold the edits in between, so nothing
 * reaches the record until the sheet calls store(). The raw pointers are non-owning: wxWidgets
 * destroys child windows together with their parent. Members without an initialiser have no usable
 * value until the constructor sets them.
 */
#pragma once
// The sheet's simple pages: Backup, Restore, Encryption, Anti-Virus and Database Utilities.
// Each edits the record the job-settings flag chooses; Database Utilities always the default
// record.

#include "desktop/options/window/option_page.h"

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxButton;

namespace qr::desktop::options {

class backup_page : public option_page {
 public:
  backup_page(wxWindow* parent, const option_session& session);
  wxString title() const override { return "Backup"; }
  void load() override;
  void store() override;

 private:
  void show_type_text();
  wxChoice* type_ = nullptr;
  wxStaticText* intro_ = nullptr;
  wxStaticText* type_label_ = nullptr;
  wxStaticText* type_text_ = nullptr;
  wxCheckBox *verify_, *acl_, *compress_, *always_save_, *partial_;
};

// Overrides leave(), so it can refuse both a tab change and OK: the sheet asks the current page in
// either case.
class restore_page : public option_page {
 public:
  restore_page(wxWindow* parent, const option_session& session);
  wxString title() const override { return "Restore"; }
  void load() override;
  bool leave() override;
  void store() override;

 private:
  void apply_place();
  wxRadioButton* exist_[3];
  wxRadioButton* place_[2];
  wxTextCtrl* location_;
  wxButton* browse_;
  wxCheckBox* acl_;
};

// Like the restore page it can hold the user through leave(); the pages without that override
// inherit one that always agrees.
class encryption_page : public option_page {
 public:
  encryption_page(wxWindow* parent, const option_session& session);
  wxString title() const override { return "Encryption"; }
  void load() override;
  bool leave() override;
  void store() override;

 private:
  void apply_box();
  wxCheckBox* encrypt_;
  wxTextCtrl* key_;
  wxTextCtrl* verify_;
  wxStaticText *key_label_, *verify_label_, *key_error_, *verify_error_;
};

class anti_virus_page : public option_page {
 public:
  anti_virus_page(wxWindow* parent, const option_session& session);
  wxString title() const override { return "Anti-Virus"; }
  void load() override;
  void store() override;

 private:
  void apply_box();
  wxCheckBox* enabled_;
  wxRadioButton *skip_, *ignore_;
  wxWindow *group_, *skip_text_, *ignore_text_;
};

class database_page : public option_page {
 public:
  database_page(wxWindow* parent, const option_session& session);
  wxString title() const override { return "Database Utilities"; }
  void load() override;
  void store() override;

 private:
  wxCheckBox* cleanup_;
};

}  // namespace qr::desktop::options
