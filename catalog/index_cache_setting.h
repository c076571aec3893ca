#pragma once
// How much memory the decoded index pages of a process may take, all its open index files
// together (platform/xbase/cdx_cache_budget.h): the local machine's setting "IndexCacheMB", a
// number of MiB, of the key SOFTWARE\Quorlith\Quorkeeper\Platform. A job that records
// millions of files runs faster with more, since its indexes over names and hashes then stay
// in memory; a small machine wants less. Without the setting, or at 0, the default holds; a
// value below the least is raised to it, since a cache that small would read every page again
// for each key.

#include <cstdint>

namespace qr::catalog {

inline constexpr char16_t index_cache_setting[] = u"IndexCacheMB";
inline constexpr uint32_t least_index_cache_mb = 8;

// Reads the setting and hands it to the index caches, for their next trims. Called whenever
// the catalogue's tables open, so that a service takes a change at its next job.
void apply_index_cache_setting();

}  // namespace qr::catalog
