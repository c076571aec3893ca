#pragma once
// Column headers drawn as live headers. The toolkit's default theme gives a tree view's
// header buttons a half-tone bold text that reads as greyed out and louder than the lists
// beside it, while every list of the program shows its headers plain in the text colour; a
// column tree's headers take the text colour and the plain weight too.

#include <wx/dataview.h>

namespace qr::desktop {

// Gives the header of `column` (already in its control) the text colour of the rows and a
// plain weight. Does nothing when the toolkit's functions are not there.
void show_header_as_live(wxDataViewColumn& column);

}  // namespace qr::desktop
