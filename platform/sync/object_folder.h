#pragma once
// Where named objects live: in a folder that only their owner can make names in, so that no
// other user can make a name first, write an object, or hold one its owner waits on.
//
// - The service's objects are in the service's folder: QR_SERVICE_OBJECTS when set (tests),
//   else "/run/quorkeeper" (the unit's runtime folder). The service makes it at each start
//   and uses it only while it is its own and nobody else may write it (serve_objects). Its
//   users' programs open the service's objects there read-only, and only while the folder is
//   root's (or their own: a service they run themselves) and nobody else may write it.
// - Every other program's objects are its user's: in "$XDG_RUNTIME_DIR/quorkeeper" when
//   XDG_RUNTIME_DIR is the user's own folder and nobody else may write it, else in
//   "~/.cache/quorkeeper/objects" of the user's home (the one the user database names).
//   Missing folders are made (0700); one that is not the user's or that another user may
//   write is never used.
//
// Whose an object is follows from who makes it: a process makes its objects in its own
// folder, which in the service is the service's. Opening another's objects is asked for by
// naming their home (object_home::service), never by the object's name.

#include <string>

namespace qr::sync {

enum class object_home {
  own,      // the calling process's own objects (the service's, in the service)
  service,  // the service's objects
};

// The folder of the service's objects.
std::string service_object_folder();
// The folder this process's own objects live in: the service's while it serves them.
std::string own_object_folder();

// Makes this process the service: from now on its objects are the service's, in
// service_object_folder(), which this makes (root's, 0755) when it is missing. Empty when
// done; else why the folder cannot be used (another owner, writable by its group or others,
// a link, or not to be made), and nothing changed.
std::string serve_objects();

// Why the objects of `home` can be neither made (own) nor opened (service) now: which folder
// and what is wrong with it; empty when nothing is.
std::string object_folder_problem(object_home home);

}  // namespace qr::sync
