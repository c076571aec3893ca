#pragma once
// Who may open the named objects this process creates.
//
// A new object is readable and writable by its owner only (mode 0600). A service that shares
// its objects with its clients names its group here; objects it creates afterwards belong to
// that group and are open to it (mode 0660), or only as far as their creator says (see
// group_access). Nobody else is ever let in: an existing object that grants anything to other
// users is refused as not ours.

namespace qr::sync {

// What the group may do with an object its creator makes. An object the group may not write
// is its creator's alone to change: whoever else made one of its name, or was let further in
// than the creator allows, made no object the creator may trust, and the creator makes its
// own in its place (as root; anyone else is refused it).
enum class group_access {
  read_write,  // 0660: the group's clients use it as the creator does
  read,        // 0640: the group may watch it (open it read-only), never change it
  none,        // 0600: the creator's alone
};

// The group of objects created from now on; -1 (the default) keeps them private.
void set_object_group(int gid);
int object_group();

// Shares the objects created from now on with the group named `group_name`, when it exists
// and this process may give its objects to it (root, or a member). True when it did; objects
// otherwise stay private, as a group missing from the system admits nobody.
bool share_objects_with(const char* group_name);

}  // namespace qr::sync
