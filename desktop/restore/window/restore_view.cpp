/*
 * Runs the restore view: backup sets in the upper list, and below it the tree and list in which
 * the open set's items are ticked. SelectBackupSet opens a set: it reads the set's record, asks
 * for a key when the set is encrypted and lets the explorer fill the panes. key_ and the members
 * set with it describe that set until close_set clears them, and an empty key_ means that no set
 * is open. The ticks live in selection table 1, which the buttons, the totals count and the
 * restore job read, so a running count is halted before that table is rewritten. Job ends and
 * deletions made elsewhere rebuild the set list and close the open set when it is gone.
 */
#include "desktop/restore/window/restore_view.h"

#include <strings.h>
#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"
#include "desktop/app/chooser_folder.h"
#include "desktop/app/desktop_texts.h"
#include "desktop/app/job_request.h"
#include "desktop/app/options_registry.h"
#include "desktop/app/shared_folders.h"
#include "desktop/app/takeable_sets.h"
#include "desktop/app/window/command_line_run.h"
#include "desktop/app/window/desktop_state.h"
#include "desktop/app/window/message.h"
#include "desktop/app/window/secret_key_dialog.h"
#include "desktop/backup/selection_globals.h"
#include "desktop/backup/totals_texts.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/controls/command_buttons.h"
#include "desktop/controls/form_units.h"
#include "desktop/controls/item_art.h"
#include "desktop/controls/tree_list_ctrl.h"
#include "desktop/devices/restore_view_link.h"
#include "desktop/options/window/program_options_sheet.h"
#include "desktop/restore/job_end_watcher.h"
#include "desktop/restore/restore_texts.h"
#include "desktop/restore/restore_writers.h"
#include "desktop/restore/set_checks.h"
#include "desktop/restore/window/import_dialogs.h"
#include "desktop/restore/window/restore_writer_window.h"
#include "desktop/schedule/window/modal_watch.h"
#include "engine/bundle/bundle_format.h"
#include "foundation/job_key.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/process/program_start.h"
#include "selection/qrselection.h"

namespace qr::desktop {
namespace {

namespace form = restore_form;

template <size_t N>
std::string field(const char (&text)[N]) {
  // Stops at the terminator or after N characters, so a field filled to its last byte is read
  // without running past it.
  return std::string(text, strnlen(text, N));
}

// The catalogue's folder as the explorer and the writer name it, with its separator.
std::string catalog_folder() {
  std::u16string folder;
  // An empty result means that the program folder could not be found.
  if (fs::program_folder(folder) != fs::ok) return {};
  return fs::to_utf8(folder) + "\\Data\\";
}

bool is_tape_path(const std::string& path) {
  // Compares the first four characters without regard to case: "TAPE0" and "tape" pass, "tap" does
  // not.
  return path.size() >= 4 && strncasecmp(path.c_str(), "tape", 4) == 0;
}

}  // namespace

CRestoreView::CRestoreView(wxWindow* parent, wxWindowID id)
    : CResizeFormView(parent, id), reload_timer_(this) {
  // The controls come first: the anchors name them by id, and the calls further down use them
  // directly.
  build_form();
  OnInitialUpdate();
  layout().AddAnchors({{form::set_heading, 0, 0, 0, 0},
                       {form::set_list, 0, 0, 1, 0},
                       {form::item_heading, 0, 0, 0, 0},
                       {form::tree, 0, 0, 0.5, 1},
                       {form::list, 0.5, 0, 1, 1},
                       {form::device_label, 0, 1, 0, 1},
                       {form::devices, 0, 1, 0, 1},
                       {form::totals, 0, 1, 0, 1},
                       {form::estimated_files, 0, 1, 0, 1},
                       {form::estimated_size, 0, 1, 0, 1},
                       {form::statistics, 0, 1, 0, 1},
                       {form::import, 1, 1, 1, 1},
                       {form::settings, 1, 1, 1, 1},
                       {form::save, 1, 1, 1, 1},
                       {form::refresh, 1, 1, 1, 1},
                       {form::restore, 1, 1, 1, 1}});
  // The selection tables are not members of this view, so ticks left in them from before are
  // dropped before any set is shown.
  selection::ClearTable(1);
  selection::ClearTempTable(1);
  restore_->Disable();
  save_->Disable();
  settings_->Disable();
  show_device_choice(false);
  // Applies the stored setting to the totals labels, since setting the check box from code raises
  // no event.
  OnDisplayTotals();
  fill_set_list();
  FillRestoreDevices();

  schedule::watch_modal_dialogs();
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { run_pending_reload(); });
  // The watcher calls from its own thread. CallAfter only queues JobEnded, which then runs on the
  // user-interface thread, where controls may be touched.
  watcher_ = std::make_unique<job_end_watcher>([this] { CallAfter([this] { JobEnded(); }); });

  // The Media View dialog's deletions reach the set list while this view lives.
  devices::restore_view_link& link = devices::restore_view();
  // These handlers capture this view, so the destructor has to take them back.
  link.RemoveMedium = [this](const std::string& name, int kind) { RemoveMedium(name, kind); };
  link.RemoveMediaGroups = [this](const MediaTypes& families, bool imports) {
    bool types[8];
    // The nonzero marks become plain flags. Note that RemoveMediaGroups takes its two arguments in
    // the opposite order.
    for (int type = 0; type < 8; ++type) types[type] = families.family[type] != 0;
    RemoveMediaGroups(imports, types);
  };
  link.RemoveBackupSet = [this](const std::string& key) { RemoveBackupSet(key); };
}

CRestoreView::~CRestoreView() {
  // Cleared first, so that no deletion made elsewhere can call into a view that is being
  // destroyed.
  devices::restore_view() = {};
  // The count is joined while the totals labels still exist.
  totals_count_.reset();
  // The watcher's thread posts to this view: it ends before the view does.
  watcher_.reset();
  reload_timer_.Stop();
}

CShadedButton* CRestoreView::make_button(int id, const char* text, const wxArtID& art,
                                         const char* tip) {
  return MakeFormButton(this, id, text, art, tip, [this, id] { on_button(id); });
}

void CRestoreView::on_button(int id) {
  switch (id) {
    case form::restore:
      OnRestore();
      break;
    case form::save:
      OnSave();
      break;
    case form::refresh:
      OnRefresh();
      break;
    case form::settings:
      OnSettings();
      break;
    case form::import:
      OnImport();
      break;
  }
}

// Creates the controls and sets their handlers. Positions and sizes are in dialog units, so the
// form scales with the font. The tree is created before the list, which takes it as an argument,
// and both exist before the explorer is attached.
void CRestoreView::build_form() {
  // Drawn with a margin of 7 dialog units.
  const form_units units(this, 7);
  const auto at = [&units](int x, int y) { return units.at(x, y); };
  const auto size = [&units](int w, int h) { return units.size(w, h); };
  SetClientSize(units.client(440, 258));

  new wxStaticText(this, form::set_heading,
                   "Select the desired backup file by clicking on appropriate backup job",
                   at(7, 4));
  set_list_ = new CTreeListCtrl(this, form::set_list, at(7, 14), size(426, 92));
  set_list_->tree->SetImages(item_bitmaps(set_images(), wxSize(16, 16)));
  for (int c = 0; c < set_column_count; ++c)
    set_list_->tree->InsertColumn(c, set_column_title(c), CColumnTreeCtrl::align_left,
                                  set_column_widths[c]);
  set_list_->SetNotifyWnd(this, true);
  // A double click opens a set; on a medium or group row it only opens or closes the row, as
  // the tree does by itself, and the open set keeps its ticks.
  set_list_->tree->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& e) {
    if (const set_row* r = sets_.row(row_of(e.GetItem())); r && r->kind == set_row_kind::job)
      SelectBackupSet(e.GetItem());
    else
      e.Skip();
  });
  set_list_->tree->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU,
                        [this](wxDataViewEvent& e) { show_menu(e.GetItem()); });

  new wxStaticText(this, form::item_heading, "Select Restore Item(s)", at(7, 110));
  tree_ = new check_shell_tree(this, form::tree);
  tree_->SetPosition(at(7, 120));
  tree_->SetSize(size(206, 86));
  list_ = new check_shell_list(this, tree_);
  list_->SetId(form::list);
  list_->SetPosition(at(217, 120));
  list_->SetSize(size(216, 86));
  // Points the tree at the restore table, the same table 1 that the selection calls and the totals
  // count of this view name.
  tree_->SetTable(1);
  // The explorer gets the folder with its closing separator, as its constructor expects.
  explorer_ = std::make_unique<CCatalogExplorer>(catalog_folder());
  explorer_->AttachControls(tree_, list_);
  tree_->SetOwner(this);
  list_->SetOwner(this);
  tree_hint_ = std::make_unique<pane_hint>(
      tree_, "Double-click a backup job above to open it: its folders appear here.");
  list_hint_ = std::make_unique<pane_hint>(
      list_,
      "Tick the folders and files to restore, then press Restore. The files of the "
      "folder you click appear here.");

  device_label_ = new wxStaticText(this, form::device_label, "Restore Device:", at(7, 210));
  devices_ = new wxChoice(this, form::devices, at(7, 220), size(116, 14));

  totals_ = new wxCheckBox(this, form::totals, totals_box_label, at(135, 209));
  // The totals sit in their own box beside the check box that shows them.
  statistics_ =
      new wxStaticBox(this, form::statistics, "Restore Statistics", at(242, 206), size(191, 24));
  files_text_ = new wxStaticText(this, form::estimated_files, files_total_text(0), at(248, 217));
  size_text_ = new wxStaticText(this, form::estimated_size, size_total_text(0), at(340, 217));
  totals_->SetValue(desktop_state::get().default_options.Rst_Display_Calc != 0);
  totals_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDisplayTotals(); });
  // The two callbacks show new figures and clear the check box when the user cancels a count. The
  // 1 is the table to be counted.
  totals_count_ = std::make_unique<totals_runner>(
      this, 1, [this] { UpdateTotals(); }, [this] { totals_cancelled(); });
  // A count never reads the restore table half-way through a toggle's change.
  tree_->SetBeforeToggleHandler([this] { totals().halt(); });
  list_->SetBeforeToggleHandler([this] { totals().halt(); });

  // OnSave calls whatever function is held here, so the chooser can be replaced; an empty one
  // counts as a cancelled dialog.
  ask_save_path = [](wxWindow* parent, const std::string& folder) -> std::optional<std::string> {
    wxFileDialog ask(parent, "Save As", wxString::FromUTF8(folder), "",
                     wxString::FromUTF8(std::string(app_title) + " Restore Scripts (*.qrs)|*.qrs"),
                     wxFD_SAVE);
    if (ask.ShowModal() != wxID_OK) return std::nullopt;
    return ask.GetPath().utf8_string();
  };

  CShadedButton* import =
      make_button(form::import, "&Import...", wxART_FILE_OPEN, "Import Backup Job");
  CShadedButton* refresh =
      make_button(form::refresh, "Re&fresh", wxART_REDO, "Refresh restore items");
  settings_ = make_button(form::settings, "S&ettings", wxART_EXECUTABLE_FILE, "Edit settings");
  save_ = make_button(form::save, "&Save", wxART_FILE_SAVE, "Save restore settings");
  restore_ = make_button(form::restore, "&Restore", wxART_UNDO, "Restore the selected items");
  place_command_row(this, {import, refresh, settings_, save_, restore_});
  wxAcceleratorEntry keys[] = {{wxACCEL_ALT, 'R', form::restore},
                               {wxACCEL_ALT, 'S', form::save},
                               {wxACCEL_ALT, 'F', form::refresh},
                               {wxACCEL_ALT, 'E', form::settings},
                               {wxACCEL_ALT, 'I', form::import}};
  SetAcceleratorTable(wxAcceleratorTable(std::size(keys), keys));
  // The frame passes Run > Restore on as a menu command.
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        // The menu command can arrive while the button is disabled, for example just after a
        // restore was started, so the button's state decides here too.
        if (restore_->IsEnabled()) OnRestore();
      },
      window_id(cmd::run_restore));
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { DeleteSelectedSets(); }, form::delete_sets);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ViewLog(); }, form::view_log);
}

// --- The set list ---

namespace {

// A set of the catalogue's media walk with the medium that holds it.
struct listed_set {
  Backup set;
  Media volume;
};

// The sets `next` walks (a walk of the catalogue's media that fills a set and its medium and
// answers 1 while it found one) that the view offers: on shared media, only those the user may
// take back, as the service tells (takeable_sets.h); disk sets all.
template <class Walk>
std::vector<listed_set> offered_sets(Walk next) {
  std::vector<listed_set> found;
  // Each step starts from zeroed records, so nothing of one set is left in the next.
  for (listed_set each{}; next(each.set, each.volume) == 1; each = listed_set{})
    found.push_back(each);
  std::vector<Backup> sets;
  for (const listed_set& each : found) sets.push_back(each.set);
  // The walk is finished first, and the service is then asked once about all the sets instead of
  // once for each.
  const takeable_sets takeable = takeable_sets::ask(control::shared_client(), sets);
  std::erase_if(found, [&](const listed_set& each) { return !takeable.offers(each.set); });
  return found;
}

}  // namespace

// Reads the whole catalogue afresh, whereas RefreshBackupSets only adds. A full walk is what makes
// a deleted set disappear from the list.
void CRestoreView::fill_set_list() {
  sets_.clear();
  MediaTypes all{};
  all.all = 1;
  for (const listed_set& each : offered_sets([&](Backup& set, Media& volume) {
         return DisplayMediaBackups(all, set, volume);
       }))
    sets_.add_set(each.set, each.volume);
  // Groups can be judged empty only after all the sets have been added.
  sets_.drop_empty_groups();
  // The open set went from the catalogue (deleted, or replaced by a backup written over its
  // file): its panes and ticks go too, or a restore would read the new file as the old set.
  if (!key_.empty() && sets_.find_set(key_) == nullptr) close_set();
  show_rows();
}

void CRestoreView::RefreshBackupSets() {
  // With no watermark yet, fourteen zeros stand in for the time; no string of fourteen digits
  // sorts before them, so the walk starts at the beginning.
  const std::string since = sets_.watermark().empty() ? std::string(14, '0') : sets_.watermark();
  bool added = false;
  for (const listed_set& each : offered_sets([&](Backup& set, Media& volume) {
         return UpdateMediaBackups(set, volume, since.c_str());
       })) {
    sets_.add_set(each.set, each.volume);
    added = true;
  }
  // Without a new set the rows stay as they are, which spares a rebuild of the tree.
  if (added) show_rows();
  FillRestoreDevices();
  enable_job_buttons();
}

void CRestoreView::OnRefresh() {
  fill_set_list();
  ++reloads_;
  // Comes last because fill_set_list may have closed the open set, and the buttons depend on that.
  enable_job_buttons();
}

// Rebuilds the tree from sets_ in three steps: it notes the open and selected rows by key, inserts
// the rows anew, then restores both states. Items held from before the rebuild are invalid
// afterwards, so callers must ask item_of again.
void CRestoreView::show_rows() {
  CColumnTreeCtrl* tree = set_list_->tree;
  // What was open and selected stays so across the rebuild. The list may have numbered its
  // rows afresh since they were shown, so the rows are known again by their keys.
  std::vector<std::string> expanded, selected;
  std::set<std::string> shown_before;
  // items_ is indexed by row id and can have gaps, hence the IsOk tests. The keys come from
  // shown_keys_, which still describes the old rows, and not from sets_, which may have changed
  // already.
  for (size_t id = 0; id < items_.size(); ++id)
    if (items_[id].IsOk()) shown_before.insert(shown_keys_[id]);
  for (size_t id = 0; id < items_.size(); ++id)
    if (items_[id].IsOk() && tree->IsExpanded(items_[id])) expanded.push_back(shown_keys_[id]);
  wxDataViewItemArray chosen;
  tree->GetSelections(chosen);
  for (const wxDataViewItem& item : chosen)
    if (const int id = tree->GetItemValue(item); id >= 0 && size_t(id) < shown_keys_.size())
      selected.push_back(shown_keys_[size_t(id)]);

  // Holds back repainting until the function ends, so the emptied tree does not flash up.
  wxWindowUpdateLocker lock(tree);
  tree->DeleteAllItems();
  items_.clear();
  shown_keys_.clear();
  std::map<std::string, int> by_key;
  // A parent has to come before its children in this order, because its item is looked up in
  // items_ when a child is inserted.
  for (int id : sets_.ids_in_order()) {
    const set_row& r = *sets_.row(id);
    // Ids need not arrive in rising order: if id 7 comes first, both vectors grow to 8 and the
    // slots below stay empty until their rows come.
    if (size_t(id) >= items_.size()) {
      items_.resize(size_t(id) + 1);
      shown_keys_.resize(size_t(id) + 1);
    }
    // A row without a parent passes an invalid item, which places it at the top of the tree.
    const wxDataViewItem parent = r.parent >= 0 ? items_[size_t(r.parent)] : wxDataViewItem();
    const wxDataViewItem item =
        tree->InsertItem(wxString::FromUTF8(r.texts[0]), r.image, r.image, parent);
    for (int c = 1; c < set_column_count; ++c)
      tree->SetItemText(item, c, wxString::FromUTF8(r.texts[c]));
    // The item carries its row id, which row_of reads back. This is the way from a click to a
    // set_row.
    tree->SetItemValue(item, id);
    if (r.bold) tree->SetItemBold(item, true, false);
    items_[size_t(id)] = item;
    shown_keys_[size_t(id)] = sets_.row_key(id);
    by_key.emplace(shown_keys_[size_t(id)], id);
  }
  const auto item_named = [&](const std::string& key) {
    const auto found = by_key.find(key);
    return found == by_key.end() ? wxDataViewItem() : items_[size_t(found->second)];
  };
  // Every set shows at once, under its opened group and medium; a row the user closed stays
  // closed, and the rows shown for the first time open.
  tree->Expand(items_[size_t(sets_.root().id)], CColumnTreeCtrl::expand);
  for (int id : sets_.ids_in_order()) {
    const std::string& key = shown_keys_[size_t(id)];
    // A row counts as closed by the user when it was shown before but not expanded. Example:
    // medium A was shown and closed, medium B is new; A is in shown_before and not in expanded, so
    // it stays closed, while B opens.
    const bool closed_by_user = shown_before.count(key) != 0 &&
                                std::find(expanded.begin(), expanded.end(), key) == expanded.end();
    if (tree->ItemHasChildren(items_[size_t(id)]) && !closed_by_user)
      tree->Expand(items_[size_t(id)], CColumnTreeCtrl::expand);
  }
  // Keys that no longer have a row are passed over, so a deleted set simply loses its selection.
  for (const std::string& key : selected)
    if (wxDataViewItem item = item_named(key); item.IsOk()) tree->Select(item);
}

wxDataViewItem CRestoreView::item_of(int row_id) const {
  // A row can be in sets_ before show_rows has given it an item, so both the row and the range are
  // checked. An unknown row gives an invalid item.
  if (sets_.row(row_id) == nullptr || row_id < 0 || size_t(row_id) >= items_.size()) return {};
  return items_[size_t(row_id)];
}

// The reverse of item_of. An invalid item gives -1, for which sets_.row is then asked by the
// callers that need a row.
int CRestoreView::row_of(const wxDataViewItem& item) const {
  return item.IsOk() ? set_list_->tree->GetItemValue(item) : -1;
}

std::vector<int> CRestoreView::selected_rows() const {
  wxDataViewItemArray chosen;
  set_list_->tree->GetSelections(chosen);
  std::vector<int> ids;
  // An item whose row is no longer in sets_ is left out, so callers can look up each id returned.
  for (const wxDataViewItem& item : chosen)
    if (const int id = row_of(item); sets_.row(id) != nullptr) ids.push_back(id);
  return ids;
}

// --- Job ends ---

void CRestoreView::JobEnded() {
  // Just a flag, so several job ends during one open dialog lead to a single reload.
  reload_pending_ = true;
  run_pending_reload();
}

void CRestoreView::run_pending_reload() {
  if (!reload_pending_) {
    reload_timer_.Stop();
    return;
  }
  // A reload could close the open set beneath a dialog that is working on it. While one is open
  // the timer tries again every 250 milliseconds, and it is started only if it is not running
  // already.
  if (schedule::modal_dialog_open()) {
    if (!reload_timer_.IsRunning()) reload_timer_.Start(250);
    return;
  }
  // Cleared before the reload, so a job end reported while it runs asks for another one.
  reload_pending_ = false;
  reload_timer_.Stop();
  OnRefresh();
}

// --- The open set ---

void CRestoreView::close_set() {
  // The count reads table 1, so it stops before the panes and the table are emptied.
  totals().halt();
  explorer_->EmptyPanes();
  // The ticks of a set that is no longer shown must not reach the next restore.
  selection::ClearTable(1);
  selection::ClearTempTable(1);
  // key_ has to be empty before the calls at the end: the hints, the buttons and the totals all
  // take their state from it.
  key_.clear();
  set_path_.clear();
  index_path_.clear();
  encrypted_ = 'N';
  typed_key_.clear();
  settings_->Disable();
  show_hints();
  ticks_changed();
  recount_totals();
}

void CRestoreView::show_hints() {
  tree_hint_->show(key_.empty());
  list_hint_->show(key_.empty());
}

// Asks until the key is accepted or the dialog is cancelled, and only cancelling gives false. The
// accepted key is kept both for this view and in the shared state.
bool CRestoreView::ask_key(const std::string& set_path) {
  desktop_state& state = desktop_state::get();
  for (;;) {
    CSecretKeyDlg ask(this);
    if (ask.ShowModal() != wxID_OK) return false;
    const std::string key = ask.key();
    // Connects only when the engine is not open yet. If that fails the answer is unknown and not
    // wrong, so the user is not stopped by a service that cannot be reached.
    const bool reachable = state.engine.opened() || state.engine.connect(state.program_folder);
    const key_answer answer =
        reachable ? check_set_key(state.engine.client(), set_path, key) : key_answer::unknown;
    if (answer != key_answer::wrong) {
      // A set whose header the service cannot read (a tape) keeps the key; the engine checks
      // it when the restore reads the set.
      typed_key_ = key;
      state.typed_key = key;
      return true;
    }
    show_text(this, bundle::text_invalid_key, wxOK | wxICON_WARNING);
  }
}

// Opens the set of the row, or closes the current one when the row is no set. Each failure on the
// way ends in close_set, so a set is either fully open or not open at all. The members are filled
// only after the record has been read and the key accepted.
void CRestoreView::SelectBackupSet(const wxDataViewItem& item) {
  const set_row* r = sets_.row(row_of(item));
  if (r == nullptr || r->kind != set_row_kind::job) {
    close_set();
    return;
  }
  // The row holds the set's number and the catalogue wants its key: number 26 has the key
  // "0000001a".
  const std::string key = job_key_of(r->value);
  Backup record{};
  // snprintf cuts a key that is too long and ends the field with a zero, so the record's array
  // cannot overflow.
  std::snprintf(record.REC_ID, sizeof record.REC_ID, "%s", key.c_str());
  record.FIND_BY = 0;
  if (GetBackupSetUI(record) != 1) {
    close_set();
    show_text(this, restore_message(restore_text_id::unable_to_open), wxOK | wxICON_ERROR);
    return;
  }
  const std::string set_path = field(record.BKPSET_PTH);
  // The drives are listed again before the device choice can be shown for this set.
  if (record.MED_TYPE == 2) FillRestoreDevices();
  // The key typed for the set before must not go along into this set's job, above all when this
  // one is not encrypted and ask_key is not called.
  typed_key_.clear();
  encrypted_ = record.ENCRYP_IND ? 'Y' : 'N';
  // key_ still names the set opened before. Cancelling the key closes that set as well.
  if (encrypted_ == 'Y' && !ask_key(set_path)) {
    close_set();
    return;
  }
  // The explorer rewrites the restore table: the count of the set shown before stops first.
  totals().halt();
  // Set before the panes are filled; if that fails, close_set takes these three values back.
  key_ = key;
  set_path_ = set_path;
  index_path_ = catalog_folder() + key + ".xml";
  selection::ClearFilesAndBytes(1);
  set_open_result opened = set_open_result::shown;
  {
    wxBusyCursor wait;
    opened = explorer_->ShowBackupSet(r->value);
  }
  if (opened != set_open_result::shown) {
    close_set();
    show_text(this, set_open_failure_text(opened), wxOK | wxICON_ERROR);
    return;
  }
  settings_->Enable();
  show_hints();
  // The drive matters only for a set on tape, so for other paths the choice is hidden.
  show_device_choice(is_tape_path(set_path_));
  // The buttons and the totals are brought up to date only now, when key_ and table 1 both belong
  // to the new set.
  ticks_changed();
  recount_totals();
}

void CRestoreView::ticks_changed() { enable_job_buttons(); }

void CRestoreView::selection_changed(const std::string& path, bool added, int table) {
  // Changes in another table do not concern this view, and with the totals hidden there is nothing
  // to update.
  if (table != 1 || !totals_->GetValue()) return;
  totals_request r;
  // Asks for a count of just the changed path, added or taken away, in place of the full count
  // that recount_totals starts.
  r.full = false;
  r.path = path;
  r.added = added;
  r.incremental = selection_state().totals_incremental;
  r.set_key = key_;
  totals_count_->Start(std::move(r));
}

// Starts the count over for the open set. Called when the ticks have changed as a whole, on
// opening or closing a set, or when the totals are shown again.
void CRestoreView::recount_totals() {
  if (!totals_->GetValue()) return;
  if (key_.empty()) {
    // No set is shown: nothing is selected for restore.
    totals().halt();
    // Publishes zeros, or the labels would keep the figures of the set that was closed.
    totals().set_published({});
    UpdateTotals();
    return;
  }
  totals_request r;
  r.set_key = key_;
  totals_count_->Start(std::move(r));
  // Shows the figures published so far; the count's own callback brings the later ones.
  UpdateTotals();
}

void CRestoreView::OnDisplayTotals() {
  const bool shown = totals_->GetValue();
  // Changes the setting in memory only; this function does not save it.
  desktop_state::get().default_options.Rst_Display_Calc = shown ? 1 : 0;
  // Counting is resumed on showing, because ticks made while the totals were hidden were not
  // counted.
  if (shown)
    recount_totals();
  else
    totals_count_->StopDialogTimer();
  wxWindowUpdateLocker lock(this);
  for (wxWindow* w : std::initializer_list<wxWindow*>{statistics_, files_text_, size_text_}) {
    w->Show(shown);
    w->Enable(shown);
  }
}

void CRestoreView::totals_cancelled() {
  // Clearing the box from code raises no event, so OnDisplayTotals is called directly to hide the
  // labels and store the setting.
  totals_->SetValue(false);
  OnDisplayTotals();
}

void CRestoreView::UpdateTotals() {
  const totals_figures f = totals().published();
  files_text_->SetLabel(files_total_text(f.files));
  size_text_->SetLabel(size_total_text(f.bytes));
}

void CRestoreView::enable_job_buttons() {
  // All three have to hold: an open set, a catalogue with backups and at least one tick. An open
  // set without ticks leaves both buttons disabled.
  const bool on = !key_.empty() && DoBackupsExist() && selection::ItemsChecked(1) != 0;
  restore_->Enable(on);
  save_->Enable(on);
}

void CRestoreView::show_device_choice(bool shown) {
  device_label_->Show(shown);
  devices_->Show(shown);
}

// Returns the number of tape drives listed. Each row keeps its device index as client data, which
// OnRestore reads back.
int CRestoreView::FillRestoreDevices() {
  const _QR_DEVICES& devices = desktop_state::get().engine.devices;
  // The list is filled again each time the view is shown: the drive the user chose stays
  // chosen while the engine still lists it.
  const wxString chosen = devices_->GetStringSelection();
  devices_->Clear();
  for (int index : tape_drives(devices))
    devices_->Append(wxString::FromUTF8(field_text(devices.name[index])),
                     reinterpret_cast<void*>(intptr_t(index)));
  // The earlier choice is found again by its name. If that drive is gone, or nothing was chosen,
  // the first one is taken, so a list with entries has a selection.
  if (!devices_->IsEmpty() && (chosen.empty() || !devices_->SetStringSelection(chosen)))
    devices_->SetSelection(0);
  device_label_->SetLabel(devices_->GetCount() > 1 ? "Select Restore Device:" : "Restore Device:");
  return int(devices_->GetCount());
}

// --- Restore, Save, Settings, Import ---

void CRestoreView::OnRestore() {
  desktop_state& state = desktop_state::get();
  // Whether a job is running is asked only of an engine that is open.
  if (state.engine.opened() && state.engine.IsJobInProgress()) {
    show_text(this, restore_message(restore_text_id::job_running), wxOK | wxICON_WARNING);
    return;
  }
  int any = 0;
  // The call must answer 1 and also report a tick through any; either one missing means that
  // nothing can be restored.
  if (key_.empty() || selection::IsRestoreItemChecked(any) != 1 || any == 0) {
    show_text(this, restore_refusal_text(restore_message(restore_text_id::nothing_selected), false),
              wxOK | wxICON_WARNING);
    return;
  }
  restore_view_job job = open_job();
  // The client data gives the device index from which the address is made. With no drive selected,
  // tape_device stays as open_job left it.
  if (const int chosen = devices_->GetSelection(); chosen != wxNOT_FOUND)
    job.tape_device = tape_device_address(
        state.engine.devices,
        int(reinterpret_cast<intptr_t>(devices_->GetClientData(unsigned(chosen)))));
  // Both stay disabled until enable_job_buttons runs again, at the next tick or refresh, so a
  // second click does not start the same job twice.
  restore_->Disable();
  save_->Disable();
  WriteRestoreJobScript(this, job, false, {});
}

void CRestoreView::OnSave() {
  int any = 0;
  if (key_.empty() || selection::IsRestoreItemChecked(any) != 1 || any == 0) {
    show_text(this, restore_refusal_text(restore_message(restore_text_id::nothing_selected), false),
              wxOK | wxICON_WARNING);
    return;
  }
  const std::string folder =
      job_chooser_folder(desktop_state::get().program_folder, shared_folder::restore_scripts);
  std::error_code ignored;
  // The chooser would ask about the name as typed, before ".qrs" is added: the view asks about
  // the file it is going to write, and a No opens the chooser again.
  while (const std::optional<std::string> chosen =
             ask_save_path ? ask_save_path(this, folder) : std::nullopt) {
    // The question below and the writing both use this path and not the name as typed. An empty
    // path ends the save with nothing written.
    const std::string path = restore_job_file_path(*chosen);
    if (path.empty()) return;
    // The error code keeps exists from throwing; a path that cannot be examined counts as not
    // existing, so no question is asked.
    if (std::filesystem::exists(path, ignored) &&
        show_text(this, replace_file_question(path), wxYES_NO | wxICON_WARNING) != wxID_YES)
      continue;
    SaveRestoreJob(path);
    return;
  }
}

void CRestoreView::SaveRestoreJob(const std::string& path) {
  // The true and the path mark a script to be kept; OnRestore passes false and an empty path for
  // one to be run.
  WriteRestoreJobScript(this, open_job(), true, path);
}

// Takes a copy of the open set's data and of its ticks as they are now, so ticks changed later do
// not reach the job. The tape drive is not filled in here; OnRestore adds it.
restore_view_job CRestoreView::open_job() const {
  restore_view_job job;
  job.set_key = key_;
  job.set_path = set_path_;
  job.index_path = index_path_;
  job.encrypted = encrypted_;
  job.typed_key = typed_key_;
  job.selection = read_restore_selection(key_);
  return job;
}

void CRestoreView::OnSettings() {
  desktop_state& state = desktop_state::get();
  options::option_session session = options::shared_option_session();
  // Both flags are cleared so that the sheet edits the defaults and not the options of a single
  // job.
  session.job_settings = false;
  state.editing_job_options = false;
  options::program_options_sheet sheet(this, options::sheet_context::restore, session);
  // The restore settings are the user's defaults: OK keeps them, as Global Settings does.
  if (sheet.ShowModal() == wxID_OK)
    SaveDefaultOptions(state.default_options, &state.windows_base, &state.default_devices);
}

void CRestoreView::OnImport() {
  CImportDlg source(this);
  if (source.ShowModal() != wxID_OK) return;
  if (source.m_source == CImportDlg::source_disk) {
    ImportBackupSetFile(this);
    return;
  }
  // Cancelling the choice of drive gives -1, and ImportFromTape then does nothing.
  ImportFromTape(this, ChooseImportTape(this));
}

// --- The pop-up menu ---

void CRestoreView::show_menu(const wxDataViewItem& item) {
  const set_row* r = sets_.row(row_of(item));
  // The menu opens on a set row only, but its commands act on all the selected sets, not just on
  // the row clicked.
  if (r == nullptr || r->kind != set_row_kind::job) return;
  wxMenu menu;
  menu.Append(form::delete_sets, "&Delete");
  menu.Append(form::view_log, "&View log");
  PopupMenu(&menu);
}

void CRestoreView::DeleteSelectedSets() {
  // The keys are copied out first, because closing and refreshing below renumber or remove the
  // rows they came from.
  const std::vector<std::string> keys = sets_.set_keys(selected_rows());
  if (keys.empty()) return;
  std::string refused;
  for (const std::string& key : keys) {
    // The open set is closed before its deletion is asked for, so it stays closed even when the
    // service refuses.
    if (key == key_) close_set();
    // The service removes a set for its own user or an administrator only.
    if (DeleteRecIDUI(key.c_str()) == catalog::code::refused) refused += "\n" + key;
  }
  // Refreshed before the message, so the list behind it already shows what was deleted.
  OnRefresh();
  if (!refused.empty())
    show_text(this, "These backup sets were not deleted: they are another user's." + refused,
              wxOK | wxICON_WARNING);
}

void CRestoreView::ViewLog() {
  const std::vector<std::string> keys = sets_.set_keys(selected_rows());
  if (keys.empty()) return;
  // With several sets selected, the log of the first is shown.
  const std::optional<std::string> log = set_log_file(keys.front());
  if (!log) {
    show_text(this, "The log of this backup set is not recorded or no longer exists.",
              wxOK | wxICON_INFORMATION);
    return;
  }
  // A nonzero answer means that no viewer was started.
  if (proc::open_with_viewer(*log) != 0)
    show_text(this, "No program to view " + *log + " could be started.", wxOK | wxICON_WARNING);
}

// --- Changes made elsewhere ---

void CRestoreView::RemoveBackupSet(const std::string& key) {
  // Only the first eight characters count, in either case: "0000001A" followed by more text
  // matches the open key "0000001a". The result is kept because close_set empties key_.
  const bool open = !key_.empty() && strcasecmp(key.substr(0, 8).c_str(), key_.c_str()) == 0;
  if (open) close_set();
  if (sets_.remove_set(key)) show_rows();
  // The selection moves to the root only when the open set was the one removed; otherwise
  // show_rows has kept it.
  if (!open) return;
  CColumnTreeCtrl* tree = set_list_->tree;
  tree->UnselectAll();
  tree->Select(item_of(sets_.root().id));
}

void CRestoreView::RemoveMedium(const std::string& path, int type) {
  // Has to come before the removal, which takes away the rows from which the open set's medium is
  // read.
  if (const set_row* open = sets_.find_set(key_); open != nullptr) {
    const set_row* medium = sets_.row(open->parent);
    // Type and path must both match, since media of different types can have the same path.
    if (medium && medium->kind == set_row_kind::medium && medium->medium_type == type &&
        strcasecmp(medium->medium_path.c_str(), path.c_str()) == 0)
      close_set();
  }
  if (sets_.remove_medium(path, type)) show_rows();
}

// Removes at most one group. For imports that is the imported group, whatever the types say;
// otherwise it is the first of disk, tape and CD/DVD that has a flagged type and a row in the
// list. Example: tape and CD/DVD types are flagged but no tape group is listed, so the CD/DVD
// group goes.
void CRestoreView::RemoveMediaGroups(bool imported, const bool (&types)[8]) {
  int group = -1;
  if (imported) {
    group = imported_group;
  } else {
    for (int g : {disk_group, tape_group, cd_dvd_group}) {
      bool flagged = false;
      // The group is flagged as soon as one of the eight types marked by the caller belongs to it.
      for (int type = 0; type < 8; ++type) flagged |= types[type] && group_of_media_type(type) == g;
      if (flagged && sets_.group_row(g) != nullptr) {
        group = g;
        break;
      }
    }
  }
  if (group < 0) return;
  // Checked while the open set's row still exists, for the same reason as in RemoveMedium.
  if (const set_row* open = sets_.find_set(key_); open != nullptr && open->group == group)
    close_set();
  sets_.remove_group(group);
  show_rows();
}

void CRestoreView::AddImportedSet(const Backup& set) {
  // The same test that offered_sets makes, so an import cannot bring in a set that the next
  // refresh would leave out.
  if (!takeable_sets::ask(control::shared_client(), {set}).offers(set)) return;
  Backup imported = set;
  // The change is made on a copy; the caller's record keeps its 0.
  if (imported.ACTIVITY == 0) imported.ACTIVITY = 2;
  sets_.add_set(imported, Media{});
  show_rows();
}

wxWindow* make_restore_view(wxWindow* parent, wxWindowID id) {
  // As a child window the view belongs to its parent, which destroys it, so the caller must not
  // delete it.
  return new CRestoreView(parent, id);
}

}  // namespace qr::desktop
