#pragma once
// What the check-box tree and file list tell the view or wizard page that holds them, and what
// they ask of it. The owner is the window given to the controls' SetOwner; when that window
// also derives from selection_owner, the controls find it with dynamic_cast and call the
// operations below. Every default does nothing, so an owner overrides only what it keeps.
//
// All calls come on the user-interface thread, after the selection table has taken the change.

#include <string>
#include <vector>

namespace qr::desktop {

class selection_owner {
 public:
  virtual ~selection_owner() = default;

  // A click or Space on a tree item (toggled or not), or an arrow key in the tree.
  virtual void selection_clicked() {}
  // A list entry was toggled.
  virtual void selection_list_toggled() {}
  // A toggle changed the selection of `table` at `path` (added: ticked, else cleared). The
  // backup view marks its job modified and, with its totals box ticked, counts the change.
  virtual void selection_changed(const std::string& path, bool added, int table) {
    (void)path, (void)added, (void)table;
  }
  // The right-click menus changed the controls' inclusion and exclusion lists.
  virtual void selection_paths_changed(const std::vector<std::string>& includes,
                                       const std::vector<std::string>& excludes) {
    (void)includes, (void)excludes;
  }

  // --- The disaster-recovery guard ---
  // Whether the job is a disaster-recovery backup: the backup view's DR box, or the wizard's
  // backup kind 2.
  virtual bool dr_backup() const { return false; }
  // An untick left the DR selection incomplete: the DR box is cleared (the backup view also
  // hides its tape warning; the wizard turns the job into an ordinary backup).
  virtual void dr_box_cleared() {}
  // The user kept the DR selection (Cancel on the warning): the DR box is ticked again and the
  // owner forgets that the DR selection had been applied. After a tree untick the tree ticks
  // the item again itself; after a list untick `reselect` is set and the owner selects the
  // DR paths again, as its DR box does.
  virtual void dr_box_restored(bool reselect) { (void)reselect; }
};

}  // namespace qr::desktop
