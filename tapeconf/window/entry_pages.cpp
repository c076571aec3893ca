/*
 * Shows a table entry in the controls of the editor's pages and reads the controls back. A page's
 * show method fills it from a drive_form or changer_form, and the matching read method copies the
 * controls into such a form again. The general and single pages share the identity boxes and the
 * attachment controls. The modes page works differently: it passes a mode_view between its
 * controls and the mode_page model as the user acts. Text is filled in with ChangeValue, which
 * sends no text event, so showing an entry is not taken for typing.
 */
#include "tapeconf/window/entry_pages.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace qr::tapeconf_ui {
namespace {

wxString text_of(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
std::string value_of(const wxTextCtrl* box) { return box->GetValue().utf8_string(); }

// The list is read back along with the selection, so that an index in a form refers to the items
// stored beside it.
std::vector<std::string> items_of(const wxChoice* choice) {
  std::vector<std::string> items;
  for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i).utf8_string());
  return items;
}

void fill(wxChoice* choice, const std::vector<std::string>& items, int selection) {
  choice->Clear();
  for (const auto& item : items) choice->Append(text_of(item));
  // An index outside the list selects nothing: with three items, 3 and -1 both end as wxNOT_FOUND.
  choice->SetSelection(selection >= 0 && selection < int(items.size()) ? selection : wxNOT_FOUND);
}

// A labelled box in a two-column grid; its label is returned through `label` when asked.
wxTextCtrl* field(wxWindow* parent, wxFlexGridSizer* grid, const char* caption, int id,
                  wxStaticText** label = nullptr, int label_id = wxID_ANY) {
  auto* text = new wxStaticText(parent, label_id, caption);
  auto* box = new wxTextCtrl(parent, id);
  grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(box, 1, wxEXPAND);
  if (label) *label = text;
  return box;
}

// Column 1, the boxes, takes up any extra width, while the captions in column 0 keep their own.
wxFlexGridSizer* grid() {
  auto* g = new wxFlexGridSizer(2, 4, 8);
  g->AddGrowableCol(1);
  return g;
}

// Caption i belongs to bit i of the matching option box array, so both must be kept in the same
// order. Their lengths must agree as well: show_options deduces one N from the two arrays and does
// not compile otherwise.
constexpr const char* drive_option_captions[] = {"QFA Support",    "Partitionable",
                                                 "Formattable",    "No space EOD",
                                                 "No backspace",   "Write short TM",
                                                 "Stop on Dbl TM"};
constexpr const char* changer_option_captions[] = {"Bar code reader", "No element initialize",
                                                   "Unload drive"};

// The option boxes from a set of bits and back; boxes past the captions are hidden.
template <size_t N>
void show_options(std::array<wxCheckBox*, 10>& boxes, const char* const (&captions)[N],
                  const uint32_t (&bits)[N], uint32_t value) {
  // With the seven drive captions boxes 7 to 9 are hidden; with the three changer captions boxes 3
  // to 9 are.
  for (size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->Show(i < N);
    if (i < N) {
      boxes[i]->SetLabel(captions[i]);
      boxes[i]->SetValue((value & bits[i]) != 0);
    }
  }
}
template <size_t N>
uint32_t read_options(const std::array<wxCheckBox*, 10>& boxes, const uint32_t (&bits)[N]) {
  // Built from zero out of the first N boxes, so the result holds just bits that have a caption,
  // and a hidden box adds nothing.
  uint32_t value = 0;
  for (size_t i = 0; i < N; ++i)
    if (boxes[i]->GetValue()) value |= bits[i];
  return value;
}

}  // namespace

identity_boxes::identity_boxes(wxWindow* parent, wxFlexGridSizer* grid,
                               const std::array<int, 5>& ids, wxStaticText** address_label,
                               int address_label_id)
    : vendor(field(parent, grid, "Manufacturer:", ids[0])),
      model(field(parent, grid, "Model:", ids[1])),
      revision(field(parent, grid, "Revision:", ids[2])),
      level(field(parent, grid, "SCSI level:", ids[3])),
      address(field(parent, grid, "SCSI address:", ids[4], address_label, address_label_id)) {
  address->SetEditable(false);
}

template <typename Form>
void identity_boxes::show(const Form& f) {
  vendor->ChangeValue(text_of(f.vendor));
  model->ChangeValue(text_of(f.model));
  revision->ChangeValue(text_of(f.revision));
  level->ChangeValue(text_of(f.scsi_level));
  address->ChangeValue(text_of(f.address));
}

// The address is left out: its box is read-only, and the form keeps the address it already had.
template <typename Form>
void identity_boxes::read(Form& f) const {
  f.vendor = value_of(vendor);
  f.model = value_of(model);
  f.revision = value_of(revision);
  f.scsi_level = value_of(level);
}

void identity_boxes::set_editable(bool editable) {
  for (auto* box : {vendor, model, revision, level}) box->SetEditable(editable);
}

attachment_controls::attachment_controls(wxWindow* parent, int attached_id, int unit_id,
                                         int changer_id)
    : attached(new wxCheckBox(parent, attached_id, "Drive is attached to a media changer at position")),
      unit(new wxTextCtrl(parent, unit_id)),
      changer(new wxChoice(parent, changer_id)) {
  // The handler keeps this object's address, so the object must not be copied or moved once built;
  // the pages hold it as a member.
  attached->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { enable(); });
}

// The changer list is not part of the row; each page places attachment_.changer itself, below it.
wxSizer* attachment_controls::row() const {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(attached, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(unit, 0, wxLEFT, 4);
  return row;
}

void attachment_controls::show(const drive_form& f) {
  fill(changer, f.changers, f.changer);
  attached->SetValue(f.attached);
  unit->ChangeValue(text_of(f.changer_unit));
  // SetValue on a check box sends no event, so the dependent controls have to be brought in line
  // by hand.
  enable();
}

void attachment_controls::read(drive_form& f) const {
  f.attached = attached->GetValue();
  f.changers = items_of(changer);
  f.changer = changer->GetSelection();
  f.changer_unit = value_of(unit);
}

void attachment_controls::enable() {
  const bool on = attached->GetValue();
  for (wxWindow* w : std::initializer_list<wxWindow*>{changer, unit}) w->Enable(on);
  // single_page gives its attachment controls no label, hence the test.
  if (label) label->Enable(on);
}

// The identity boxes add their rows to grid_ while they are constructed, so grid_ must be declared
// before identity_ in the class: members are initialised in declaration order, whatever this list
// says.
general_page::general_page(wxWindow* parent, bool master)
    : wxPanel(parent),
      master_(master),
      grid_(grid()),
      identity_(this, grid_, {id_vendor, id_model, id_revision, id_scsi_level, id_address},
                &address_label_, id_address_label),
      attachment_(this, id_attached, id_changer_unit, id_changer_choice) {
  auto* g = grid_;
  host_id_ = field(this, g, "Host ID", id_host_id, &host_label_, id_host_label);
  auto* boxes = new wxGridSizer(2, 2, 8);
  for (size_t i = 0; i < options_.size(); ++i) {
    // The boxes get consecutive ids from id_first_option and no caption yet; show_options labels
    // them once it is known whether a drive or a changer is shown.
    options_[i] = new wxCheckBox(this, id_first_option + int(i), "");
    boxes->Add(options_[i]);
  }
  attachment_.label = new wxStaticText(this, id_changer_label, "Name of attached changer");
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(g, 0, wxEXPAND | wxALL, 6);
  top->Add(boxes, 0, wxEXPAND | wxALL, 6);
  top->Add(attachment_.row(), 0, wxALL, 6);
  top->Add(attachment_.label, 0, wxLEFT | wxRIGHT, 6);
  top->Add(attachment_.changer, 0, wxEXPAND | wxALL, 6);
  SetSizer(top);
}

// Settles what drives and changers have in common. A master table describes models rather than
// installed devices, so address and host are hidden and the identity stays editable. In other
// tables the identity is read-only, and the host row appears only when there is a host ID.
void general_page::identity_shown(const std::string& host_id) {
  host_id_->ChangeValue(text_of(host_id));
  if (master_) {
    for (wxWindow* w : std::initializer_list<wxWindow*>{address_label_, identity_.address,
                                                       host_label_, host_id_})
      w->Hide();
  } else {
    host_label_->Show(!host_id.empty());
    host_id_->Show(!host_id.empty());
    identity_.set_editable(false);
    host_id_->SetEditable(false);
  }
}

void general_page::show_drive(const drive_form& f) {
  identity_.show(f);
  identity_shown(f.host_id);
  show_options(options_, drive_option_captions, drive_option_boxes, f.options);
  attachment_.label->SetLabel("Name of attached changer");
  attachment_.show(f);
  // Hidden, not emptied: read_drive still gets back the attachment values that were shown.
  if (master_) {
    for (wxWindow* w : std::initializer_list<wxWindow*>{attachment_.attached, attachment_.label,
                                                       attachment_.changer, attachment_.unit})
      w->Hide();
  }
  // Showing or hiding controls does not move their neighbours; Layout closes the gaps.
  Layout();
}

void general_page::read_drive(drive_form& f) const {
  identity_.read(f);
  f.options = read_options(options_, drive_option_boxes);
  attachment_.read(f);
}

// The changer list of the attachment controls is reused here for the type of logic, where the
// position is the value: 0 Standard, 1 LMSI, 2 HP Unique. read_changer takes it back from the same
// control.
void general_page::show_changer(const changer_form& f) {
  identity_.show(f);
  identity_shown(f.host_id);
  attachment_.attached->Hide();
  attachment_.unit->Hide();
  attachment_.label->SetLabel("Type of changer logic");
  fill(attachment_.changer, {"Standard", "LMSI", "HP Unique"}, f.logic);
  show_options(options_, changer_option_captions, changer_option_boxes, f.options);
  Layout();
}

void general_page::read_changer(changer_form& f) const {
  identity_.read(f);
  f.options = read_options(options_, changer_option_boxes);
  f.logic = attachment_.changer->GetSelection();
}

blocking_page::blocking_page(wxWindow* parent, bool master) : wxPanel(parent) {
  auto* g = grid();
  g->Add(new wxStaticText(this, wxID_ANY, "Best block type:"), 0, wxALIGN_CENTER_VERTICAL);
  type_ = new wxChoice(this, id_block_type);
  g->Add(type_, 1, wxEXPAND);
  min_ = field(this, g, "Minimum block size:", id_min_block);
  max_ = field(this, g, "Maximum block size:", id_max_block);
  best_ = field(this, g, "Best block size:", id_best_block);
  wxStaticText* size_label = nullptr;
  size_ = field(this, g, "Current block size:", id_block_size, &size_label, id_block_size_label);
  // The box is hidden rather than left out, so show_drive and read_drive can use size_ for either
  // kind of table.
  if (master) {
    size_label->Hide();
    size_->Hide();
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(g, 0, wxEXPAND | wxALL, 6);
  SetSizer(top);
}

void blocking_page::show_drive(const drive_form& f) {
  // The position in this list is the form's block_type, for example 3 for "Fixed preferred", so
  // the items must not be reordered on their own.
  fill(type_, {"Any type", "Fixed only", "Variable only", "Fixed preferred", "Variable preferred"},
       f.block_type);
  min_->ChangeValue(text_of(f.min_block));
  max_->ChangeValue(text_of(f.max_block));
  best_->ChangeValue(text_of(f.best_block));
  size_->ChangeValue(text_of(f.block_size));
}

void blocking_page::read_drive(drive_form& f) const {
  f.block_type = type_->GetSelection();
  f.min_block = value_of(min_);
  f.max_block = value_of(max_);
  f.best_block = value_of(best_);
  f.block_size = value_of(size_);
}

modes_page::modes_page(wxWindow* parent, mode_page& model) : wxPanel(parent), model_(model) {
  modes_ = new wxComboBox(this, id_modes);
  bytes_ = new wxTextCtrl(this, id_mode_bytes, "", wxDefaultPosition, wxSize(-1, 90),
                          wxTE_MULTILINE);
  paged_ = new wxCheckBox(this, id_paged, "Paged format");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, id_insert_mode, "Insert mode"));
  buttons->Add(new wxButton(this, id_delete_mode, "Delete mode"), 0, wxLEFT, 6);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(modes_, 0, wxEXPAND | wxALL, 6);
  top->Add(bytes_, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  top->Add(paged_, 0, wxALL, 6);
  top->Add(buttons, 0, wxALL, 6);
  SetSizer(top);
  modes_->Bind(wxEVT_COMBOBOX, &modes_page::on_selection, this);
  modes_->Bind(wxEVT_TEXT, &modes_page::on_text, this);
  Bind(wxEVT_BUTTON, &modes_page::on_insert, this, id_insert_mode);
  Bind(wxEVT_BUTTON, &modes_page::on_delete, this, id_delete_mode);
}

void modes_page::show(const mode_view& v) {
  // While this is set, on_text ignores any text event the refilling itself raises.
  filling_ = true;
  modes_->Clear();
  for (const auto& name : v.names) modes_->Append(text_of(name));
  if (v.selection >= 0) modes_->SetSelection(v.selection);
  // Has to come after SetSelection, which puts the chosen item's name in the box; combo_text may
  // differ from it.
  modes_->ChangeValue(text_of(v.combo_text));
  bytes_->ChangeValue(text_of(v.bytes));
  paged_->SetValue(v.paged);
  filling_ = false;
}

mode_view modes_page::view() const {
  mode_view v;
  for (unsigned i = 0; i < modes_->GetCount(); ++i) v.names.push_back(modes_->GetString(i).utf8_string());
  v.selection = modes_->GetSelection();
  v.combo_text = modes_->GetValue().utf8_string();
  v.bytes = value_of(bytes_);
  v.paged = paged_->GetValue();
  return v;
}

void modes_page::show_drive(tape_drive_entry& drive) {
  mode_view v;
  model_.show(drive, v);
  show(v);
}

void modes_page::on_selection(wxCommandEvent&) {
  // At this point the view pairs the new selection with the bytes and paged flag still on screen
  // from the mode shown before. The model receives both, and show then displays what it left in
  // the view.
  mode_view v = view();
  model_.selection_changed(v);
  show(v);
}

void modes_page::on_text(wxCommandEvent&) {
  if (filling_) return;
  // Choosing another item changes the text too, before the choice itself is reported: only a
  // text typed over the mode shown renames it.
  const int selected = modes_->GetSelection();
  // With mode 0 shown, picking item 2 reports its text while the selection is already 2, so the
  // event is dropped here and on_selection does the work. Typing leaves the selection at none or
  // at 0 and passes.
  if (selected != wxNOT_FOUND && selected != model_.shown()) return;
  // The view is not shown again afterwards, as refilling the box would interfere with the text
  // being typed.
  model_.text_changed(view());
}

void modes_page::on_insert(wxCommandEvent&) {
  mode_view v = view();
  model_.insert(v);
  show(v);
}

void modes_page::on_delete(wxCommandEvent&) {
  mode_view v = view();
  // A message means the mode was not deleted: the view is dropped and the controls stay as they
  // are. on_message may be unset, and the message then goes nowhere.
  const std::string message = model_.remove(v);
  if (!message.empty()) {
    if (on_message) on_message(text_of(message));
    return;
  }
  show(v);
}

single_page::single_page(wxWindow* parent, bool master)
    : wxPanel(parent),
      grid_(grid()),
      identity_(this, grid_, {id_single_vendor, id_single_model, id_single_revision,
                               id_single_level, id_single_address}),
      attachment_(this, id_single_attached, id_single_unit, id_single_changer) {
  auto* g = grid_;
  block_size_ = field(this, g, "Block size:", id_single_block_size);
  g->Add(new wxStaticText(this, wxID_ANY, "Device mode"), 0, wxALIGN_CENTER_VERTICAL);
  mode_ = new wxChoice(this, id_device_mode);
  g->Add(mode_, 1, wxEXPAND);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(g, 0, wxEXPAND | wxALL, 6);
  top->Add(attachment_.row(), 0, wxALL, 6);
  top->Add(attachment_.changer, 0, wxEXPAND | wxALL, 6);
  SetSizer(top);
  // Outside a master table just the identity is locked; block size, device mode and attachment can
  // still be changed.
  if (!master) identity_.set_editable(false);
}

void single_page::show_drive(const drive_form& f) {
  identity_.show(f);
  block_size_->ChangeValue(text_of(f.block_size));
  attachment_.show(f);
  fill(mode_, f.modes, f.mode);
}

void single_page::read_drive(drive_form& f) const {
  identity_.read(f);
  f.block_size = value_of(block_size_);
  attachment_.read(f);
  // The modes go back with the selection, as the changers do, so that f.mode indexes the list that
  // was on screen; it is -1 when none is chosen.
  f.modes = items_of(mode_);
  f.mode = mode_->GetSelection();
}

}  // namespace qr::tapeconf_ui
