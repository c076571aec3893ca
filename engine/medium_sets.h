#pragma once
// What a shared medium holds, as the service itself recorded and wrote it: the sets the
// catalogue links to the medium's volume, the set that began a tape (its header names it), the
// sets a disc's newest session shows by their headers, and whether anything else is there.
// Whoever asks may erase or write over a medium only as set_rights.h decides from this: a
// member the medium's sets all her own (or a blank medium), so nothing is taken from what a
// medium or a member might claim.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/set_rights.h"
#include "foundation/unistr.h"

namespace qr::engine {

struct medium_contents {
  std::vector<std::string> keys;  // the sets, each once
  bool other_data = false;        // something that is no set the service can name
};

// A tape whose header names `volume` (the id of the set that began it; 0: it has no header
// of ours), `blank` when it holds nothing at all. `data_folder`: the catalogue's folder.
medium_contents tape_contents(const unistr& data_folder, uint32_t volume, bool blank);

// The disc in the drive of `letter` as its drive letter's folder shows its newest session (the
// folder the service lays out), read with the service's rights; `blank` when the disc holds no
// session at all.
medium_contents disc_contents(const unistr& data_folder, char letter, bool blank);

// The contents as set_rights.h judges them: each set with its recorded user, and what is no
// set as a set nobody is recorded for.
std::vector<owned_set> owned_sets(const medium_contents& contents);

}  // namespace qr::engine
