#pragma once
// Who may open the named objects this process creates.
//
// A new object is readable and writable by its owner only (mode 0600), in its owner's folder
// (object_folder.h). A service that lets its users watch some of its objects names its group
// here; an object it then creates with group_access::read belongs to that group, which may
// open it read-only (mode 0640). Nobody may write another user's object, and nobody else is
// ever let in: an existing object that grants anything to other users is refused as not ours.

namespace qr::sync {

// What the group may do with an object its creator makes. Either way it is the creator's alone
// to change: only the creator's processes can make names in its folder or write it.
enum class group_access {
  read,  // 0640: the group may watch it (open it read-only), never change it
  none,  // 0600: the creator's alone
};

// The group of objects created from now on with group_access::read; -1 (the default) keeps
// them private.
void set_object_group(int gid);
int object_group();

// Shares the objects created from now on with the group named `group_name`, when it exists
// and this process may give its objects to it (root, or a member). True when it did; objects
// otherwise stay private, as a group missing from the system admits nobody.
bool share_objects_with(const char* group_name);

}  // namespace qr::sync
