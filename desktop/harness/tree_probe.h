#pragma once
// Looking into a wx tree control from a window test in the same process.

#include <wx/treectrl.h>

#include <string>
#include <vector>

namespace qr::gui_test {

// The texts of an item's children, in order.
inline std::vector<std::string> child_texts(const wxTreeCtrl& tree, const wxTreeItemId& parent) {
  std::vector<std::string> texts;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk();
       c = tree.GetNextChild(parent, cookie))
    texts.push_back(tree.GetItemText(c).utf8_string());
  return texts;
}

// The first child of an item with the text; invalid when there is none.
inline wxTreeItemId child_item(const wxTreeCtrl& tree, const wxTreeItemId& parent,
                               const std::string& text) {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk();
       c = tree.GetNextChild(parent, cookie))
    if (tree.GetItemText(c).utf8_string() == text) return c;
  return {};
}

}  // namespace qr::gui_test
