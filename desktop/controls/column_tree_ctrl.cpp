/*
 * Shows a tree of rows with several columns by keeping the rows in its own node tree and serving
 * them to wxDataViewCtrl through a model. The control's methods change a node first and then
 * notify the model, which makes wx ask for the values again. An invalid item stands for the hidden
 * root in both directions. Column widths are passed to column_width_record when columns are added,
 * sorted, fitted or totalled, and when the control goes.
 */
#include "desktop/controls/column_tree_ctrl.h"

#include <algorithm>

#include <wx/settings.h>
#include <wx/utils.h>

#include "desktop/controls/column_text.h"
#include "desktop/controls/column_width_record.h"
#include "desktop/controls/header_look.h"
#include "desktop/controls/list_column_fit.h"
#include "desktop/controls/row_order.h"

namespace qr::desktop {

namespace {

// One row. Its address serves as the wxDataViewItem's ID, so a node must not move while it is in
// the tree; holding children by unique_ptr keeps addresses fixed when the vector grows or shifts.
struct row_node {
  std::wstring text;  // the joined column texts
  int value = 0;
  bool bold = false;
  wxColour colour;  // unset: the system's window text colour
  int image = -1, selected_image = -1;
  row_node* parent = nullptr;
  std::vector<std::unique_ptr<row_node>> children;
};

// The item must be valid and come from this model, as the ID is cast back without a check; an
// invalid item gives null.
row_node* node_of(const wxDataViewItem& item) { return static_cast<row_node*>(item.GetID()); }
wxDataViewItem item_of(const row_node* node) {
  return wxDataViewItem(const_cast<row_node*>(node));
}

}  // namespace

// The rows behind the control. Nodes are owned by their parents; wx holds only their
// addresses, and hears of every removal before a node is freed.
class column_tree_model : public wxDataViewModel {
 public:
  row_node root;
  bool folders_first = true;
  std::vector<wxBitmapBundle> images;

  unsigned GetColumnCount() const override { return 64; }
  wxString GetColumnType(unsigned column) const override {
    return column == 0 ? "wxDataViewIconText" : "string";
  }
  void GetValue(wxVariant& variant, const wxDataViewItem& item, unsigned column) const override {
    const row_node* node = node_of(item);
    const wxString text = column_text(node->text, column);
    if (column != 0) {
      variant = text;
      return;
    }
    wxDataViewIconText value(text);
    // An image number outside the list, such as -1, leaves the row without an icon.
    if (node->image >= 0 && size_t(node->image) < images.size()) {
      value.SetBitmapBundle(images[size_t(node->image)]);
    }
    variant << value;
  }
  // Refuses edits that come from wx; texts change through SetItemText.
  bool SetValue(const wxVariant&, const wxDataViewItem&, unsigned) override { return false; }
  bool GetAttr(const wxDataViewItem& item, unsigned, wxDataViewItemAttr& attr) const override {
    const row_node* node = node_of(item);
    // False tells wx to draw the row in its default look.
    if (!node->bold && !node->colour.IsOk()) return false;
    if (node->bold) attr.SetBold(true);
    if (node->colour.IsOk()) attr.SetColour(node->colour);
    return true;
  }
  wxDataViewItem GetParent(const wxDataViewItem& item) const override {
    const row_node* node = node_of(item);
    // A top-level row reports an invalid item, because the root is not a row wx knows of.
    return node && node->parent != &root ? item_of(node->parent) : wxDataViewItem();
  }
  // Every row may take children: the native tree learns of a row's children only when the
  // row was a container from the start. Rows without children show no expander.
  bool IsContainer(const wxDataViewItem&) const override { return true; }
  // ... and every row shows all its columns.
  bool HasContainerColumns(const wxDataViewItem&) const override { return true; }
  unsigned GetChildren(const wxDataViewItem& item, wxDataViewItemArray& out) const override {
    // wx asks for the top-level rows with an invalid item.
    const row_node* node = item.IsOk() ? node_of(item) : &root;
    for (const auto& child : node->children) out.Add(item_of(child.get()));
    return unsigned(node->children.size());
  }
  int Compare(const wxDataViewItem& a, const wxDataViewItem& b, unsigned column,
              bool ascending) const override {
    const row_node* x = node_of(a);
    const row_node* y = node_of(b);
    const std::wstring tx = column_text(x->text, column), ty = column_text(y->text, column);
    // A row counts as a folder here when it has children at this moment, so a row can change group
    // once its first child is added.
    const int order = compare_rows({tx, !x->children.empty()}, {ty, !y->children.empty()},
                                   ascending, folders_first);
    if (order != 0) return order;
    // Ties keep their insertion order, so equal rows do not jump about on every sort.
    return a.GetID() < b.GetID() ? -1 : (a.GetID() > b.GetID() ? 1 : 0);
  }
  // While no column is chosen for sorting, wx then leaves the rows in the order GetChildren lists
  // them.
  bool HasDefaultCompare() const override { return false; }

  row_node* node(const wxDataViewItem& item) { return item.IsOk() ? node_of(item) : &root; }
};

CColumnTreeCtrl::CColumnTreeCtrl(wxWindow* parent, wxWindowID id, long style)
    : wxDataViewCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style),
      model_(new column_tree_model) {
  AssociateModel(model_.get());
}

// The widths are noted here because the columns still exist; the base class destroys them after
// this body has run.
CColumnTreeCtrl::~CColumnTreeCtrl() { column_width_record::note(ColumnWidths()); }

// The image numbers given to InsertItem index this list.
void CColumnTreeCtrl::SetImages(const std::vector<wxBitmapBundle>& images) {
  model_->images = images;
}

// Columns can be appended but not inserted between others: `index` must equal the present count,
// otherwise the result is -1. This keeps a column's position the same as its model column and its
// segment in the joined text.
int CColumnTreeCtrl::InsertColumn(int index, const wxString& text, int alignment, int width) {
  if (index != int(GetColumnCount())) return -1;
  wxAlignment align = wxALIGN_LEFT;
  if (alignment == align_right) align = wxALIGN_RIGHT;
  if (alignment == align_centre) align = wxALIGN_CENTRE;
  const int column_width = width == -1 ? wxCOL_WIDTH_DEFAULT : width;
  const int flags = wxDATAVIEW_COL_RESIZABLE | wxDATAVIEW_COL_SORTABLE;
  // Column 0 needs the icon-and-text renderer, since the model hands out wxDataViewIconText values
  // for it and plain strings for the others.
  wxDataViewColumn* column =
      index == 0 ? AppendIconTextColumn(text, 0, wxDATAVIEW_CELL_INERT, column_width, align, flags)
                 : AppendTextColumn(text, unsigned(index), wxDATAVIEW_CELL_INERT, column_width,
                                    align, flags);
  if (!column) return -1;
  // A text wider than its column ends in "...".
  column->GetRenderer()->EnableEllipsize(wxELLIPSIZE_END);
  show_header_as_live(*column);
  if (index == 0) SetExpanderColumn(column);
  column_width_record::note(ColumnWidths());
  return index;
}

// Adds a row under `parent`, or at the top level when that is invalid. It goes right behind
// `after`; if `after` is invalid or not a child of `parent`, it goes to the end.
wxDataViewItem CColumnTreeCtrl::InsertItem(const wxString& text, int image, int selected_image,
                                           const wxDataViewItem& parent,
                                           const wxDataViewItem& after) {
  row_node* owner = model_->node(parent);
  auto node = std::make_unique<row_node>();
  node->text = text.ToStdWstring();
  node->image = image;
  node->selected_image = selected_image;
  node->parent = owner;
  // Taken before the move below empties `node`.
  row_node* added = node.get();
  auto place = owner->children.end();
  if (after.IsOk()) {
    place = std::find_if(owner->children.begin(), owner->children.end(),
                         [&](const auto& child) { return child.get() == node_of(after); });
    if (place != owner->children.end()) ++place;
  }
  owner->children.insert(place, std::move(node));
  // The row must already be in its parent's list, as wx may call back into the model during this
  // notice.
  model_->ItemAdded(parent, item_of(added));
  return item_of(added);
}

// Changes one column's segment, then has wx redraw the row. A column beyond the row's present
// segments is accepted and pads the text with separators.
bool CColumnTreeCtrl::SetItemText(const wxDataViewItem& item, int column, const wxString& text) {
  if (!item.IsOk() || column < 0) return false;
  set_column_text(node_of(item)->text, size_t(column), text.ToStdWstring());
  return model_->ItemChanged(item);
}

wxString CColumnTreeCtrl::GetItemText(const wxDataViewItem& item, int column) const {
  if (!item.IsOk() || column < 0) return wxString();
  return column_text(node_of(item)->text, size_t(column));
}

std::wstring CColumnTreeCtrl::GetJoinedText(const wxDataViewItem& item) const {
  return item.IsOk() ? node_of(item)->text : std::wstring();
}

// The value is the caller's own number and is not displayed, so no change notice goes out.
bool CColumnTreeCtrl::SetItemValue(const wxDataViewItem& item, int value) {
  if (!item.IsOk()) return false;
  node_of(item)->value = value;
  return true;
}

int CColumnTreeCtrl::GetItemValue(const wxDataViewItem& item) const {
  return item.IsOk() ? node_of(item)->value : 0;
}

bool CColumnTreeCtrl::SetItemBold(const wxDataViewItem& item, bool bold, bool repaint) {
  if (!item.IsOk()) return false;
  node_of(item)->bold = bold;
  const bool changed = model_->ItemChanged(item);
  if (repaint) Refresh();
  return changed;
}

bool CColumnTreeCtrl::IsItemBold(const wxDataViewItem& item) const {
  return item.IsOk() && node_of(item)->bold;
}

bool CColumnTreeCtrl::SetItemTextColour(const wxDataViewItem& item, const wxColour& colour) {
  if (!item.IsOk()) return false;
  node_of(item)->colour = colour;
  return model_->ItemChanged(item);
}

bool CColumnTreeCtrl::ItemHasChildren(const wxDataViewItem& item) const {
  return item.IsOk() && !node_of(item)->children.empty();
}

wxDataViewItem CColumnTreeCtrl::GetParentItem(const wxDataViewItem& item) const {
  // An invalid item gives an invalid parent, the same answer as for a top-level row.
  return model_->GetParent(item);
}

std::vector<wxDataViewItem> CColumnTreeCtrl::GetChildItems(const wxDataViewItem& parent) const {
  std::vector<wxDataViewItem> out;
  for (const auto& child : model_->node(parent)->children) out.push_back(item_of(child.get()));
  return out;
}

bool CColumnTreeCtrl::DeleteItem(const wxDataViewItem& item) {
  if (!item.IsOk()) return false;
  row_node* node = node_of(item);
  row_node* owner = node->parent;
  auto found = std::find_if(owner->children.begin(), owner->children.end(),
                            [&](const auto& child) { return child.get() == node; });
  if (found == owner->children.end()) return false;
  // Holds the node, and with it the whole subtree, until the function returns: wx still knows the
  // address while it handles ItemDeleted. The row leaves the parent's list first, so that the
  // model no longer reports it when wx asks.
  std::unique_ptr<row_node> keep = std::move(*found);
  owner->children.erase(found);
  const wxDataViewItem parent = owner == &model_->root ? wxDataViewItem() : item_of(owner);
  model_->ItemDeleted(parent, item);
  return true;
}

bool CColumnTreeCtrl::DeleteAllItems() {
  wxBusyCursor busy;
  Freeze();
  model_->root.children.clear();
  model_->Cleared();
  Thaw();
  return true;
}

bool CColumnTreeCtrl::Expand(const wxDataViewItem& item, int code) {
  if (!item.IsOk()) return false;
  // A code other than `expand` or `toggle` closes the row; `toggle` opens it just when it is
  // closed now.
  const bool open = code == expand || (code == toggle && !IsExpanded(item));
  if (open) {
    wxDataViewCtrl::Expand(item);
  } else {
    wxDataViewCtrl::Collapse(item);
  }
  return true;
}

// Sorts the whole tree by `column`, as the control has one sort order and not one for each row;
// the item passed in has no effect.
bool CColumnTreeCtrl::SortChildren(const wxDataViewItem&, int column, bool ascending) {
  wxDataViewColumn* sorted = GetColumn(unsigned(column));
  if (!sorted) return false;
  for (unsigned i = 0; i < GetColumnCount(); ++i) {
    // The former sort column gives up its role first, so that one column alone stays the sort key.
    if (GetColumn(i) != sorted && GetColumn(i)->IsSortKey()) GetColumn(i)->UnsetAsSortKey();
  }
  sorted->SetSortOrder(ascending);
  // Makes wx run Compare again over the rows with the new column and direction.
  model_->Resort();
  column_width_record::note(ColumnWidths());
  return true;
}

void CColumnTreeCtrl::SetFoldersFirst(bool on) {
  model_->folders_first = on;
  model_->Resort();
}

namespace {

// What the native tree puts before a row's text in column 0: the expander's indent for each
// level (the top level has one too) and the image, in pixels at 96 dpi.
constexpr int level_indent = 24;
constexpr int image_room = 22;

}  // namespace

// Widens each column to its title or its widest text, whichever is larger. The walk goes through
// the node tree and not the visible rows, so rows under closed parents count too.
void CColumnTreeCtrl::FitColumnsToText() {
  const int count = int(GetColumnCount());
  std::vector<int> widths(size_t(count), 0);
  const int margin = FromDIP(column_text_margin);
  for (int c = 0; c < count; ++c)
    widths[size_t(c)] = GetTextExtent(GetColumn(unsigned(c))->GetTitle()).x + margin;
  // Bold rows are measured in the bold font, since their text is usually wider than in the normal
  // one.
  wxFont bold = GetFont();
  bold.MakeBold();
  // A lambda cannot name itself, so it receives itself as `self` to descend the levels.
  auto measure = [&](auto& self, const row_node& parent, int level) -> void {
    for (const auto& child : parent.children) {
      for (int c = 0; c < count; ++c) {
        int text_width = 0;
        GetTextExtent(column_text(child->text, size_t(c)), &text_width, nullptr, nullptr,
                      nullptr, child->bold ? &bold : nullptr);
        int width = text_width + margin;
        // At 96 dpi a top-level row adds 24 * 1 + 22 = 46 pixels before its text, and a row two
        // levels deeper 24 * 3 + 22 = 94.
        if (c == 0) width += FromDIP(level_indent) * (level + 1) + FromDIP(image_room);
        widths[size_t(c)] = std::max(widths[size_t(c)], width);
      }
      self(self, *child, level + 1);
    }
  };
  measure(measure, model_->root, 0);
  for (int c = 0; c < count; ++c) {
    wxDataViewColumn* column = GetColumn(unsigned(c));
    // Columns only grow here; one that is already wider keeps its width.
    if (column->GetWidth() < widths[size_t(c)]) column->SetWidth(widths[size_t(c)]);
  }
  column_width_record::note(ColumnWidths());
}

std::vector<unsigned> CColumnTreeCtrl::ColumnWidths() const {
  std::vector<unsigned> widths;
  for (unsigned i = 0; i < GetColumnCount(); ++i) {
    // Clamped before the cast, because a negative width would turn into a huge unsigned number.
    widths.push_back(unsigned(std::max(GetColumn(i)->GetWidth(), 0)));
  }
  return widths;
}

// Adds up the current widths and also notes them in the record, so a call is more than a plain
// query.
int CColumnTreeCtrl::TotalWidth() {
  const std::vector<unsigned> widths = ColumnWidths();
  column_width_record::note(widths);
  int total = 0;
  for (unsigned w : widths) total += int(w);
  return total;
}

}  // namespace qr::desktop
