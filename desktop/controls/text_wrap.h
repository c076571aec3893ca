#pragma once
// Breaking a text into lines no wider than a box: at blanks where it can, and a word wider than
// the box (a long path) after a '/' or '\' where it can, else where it must. The toolkit's
// own wrapping never breaks a word, so a long path would make a box wider than the screen and
// the end of it would be cut off.

#include <functional>
#include <string>
#include <string_view>

namespace qr::desktop {

// `text` in lines (line feeds between them) that each measure at most `width`, as `measure`
// measures a line. A blank at a break becomes the line feed; a word broken keeps every one of
// its characters. The text's own line feeds are kept. A width no character fits puts one
// character a line.
std::wstring wrap_text(std::wstring_view text, int width,
                       const std::function<int(std::wstring_view)>& measure);

}  // namespace qr::desktop
