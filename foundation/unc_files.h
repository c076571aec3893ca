#pragma once
// Opening, deleting and creating files and folders by path with root macros: each path is
// expanded (path_names.h) and handed to the file layer, which names real files through the
// drive map. The caller's strings are not changed.

#include <cstdio>
#include <string>

#include "foundation/unistr.h"

namespace qr {

// A stream opened with fopen mode letters (text mode writes CR LF line ends); null on failure.
FILE* unc_fopen(unistr path, unistr mode);
// The same; when a mode with "n" is refused, `refusal` says which file and why.
FILE* unc_fopen(unistr path, unistr mode, std::string& refusal);
// 0 or -1.
int unc_remove(unistr path);
int unc_mkdir(unistr path);
// Creates every folder along the path up to its last separator: a file path creates the
// file's folders, a folder path ending with a separator the folder itself. Failures of
// single steps (the drive, a share, folders that exist) are ignored.
void unc_mkdirs(unistr path);

}  // namespace qr
