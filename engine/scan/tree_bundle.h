#pragma once
// The tree bundle ("$all$tree://"): a backup is one "tree://" + job script item. The bundle
// reads the script again, scans every inclusion of the job with the tree scan and then hands
// each selected plug-in item (`pkg` of the `abstractionlist`) to the backup dispatch between
// "<abstraction>" and "</abstraction>".

#include "engine/bundle/transport_record.h"

namespace qr::engine {

int tree_bundle(bundle::BUNDLE_TRANSPORT_S* t);

}  // namespace qr::engine
