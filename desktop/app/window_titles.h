#pragma once
// The captions this program makes up for itself, beside those it has always had (which are
// kept as they are). They take the product's usual form of a title (title_case.h), so that
// no window reads differently from the rest.

namespace qr::desktop {

// The busy box while the program waits for the tray to connect.
inline constexpr char wait_caption[] = "Quorkeeper - Waiting for the Service";

inline constexpr const char* own_titles[] = {wait_caption};

}  // namespace qr::desktop
