#pragma once
// Names of the named objects that belong to one user's desktop session: the objects that keep
// a desktop program single ("Quorkeeper", "QrQrMonitor") and tell one program that another is
// ready ("hevQrCtrlInit"). Each user's objects live in that user's own folder
// (object_folder.h), which keeps two users' desktops and trays apart; the user's id in the
// name says, besides, whose session an object serves wherever it is listed. The service's
// own objects ("hevQrStarted", "hevQrStopped") take no user.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qr::sync {

// `base` for the user `uid`: "<base>.u<uid>". A "Global\" or "Local\" prefix is dropped (the
// object is the user's in either case).
std::string per_user_name(std::string_view base, uid_t uid);
// `base` for the user running this process (its real uid).
std::string per_user_name(std::string_view base);

}  // namespace qr::sync
