#include "catalog/index_cache_setting.h"

#include <algorithm>
#include <cstddef>

#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "platform/xbase/cdx_cache_budget.h"

namespace qr::catalog {
namespace {

// The budget the setting gives, in bytes.
size_t index_cache_bytes() {
  reg::key k;
  uint32_t mb = 0;
  if (reg::key::open(reg::hive::local_machine, fs::platform_settings_key, k) != reg::ok ||
      k.query_dword(index_cache_setting, mb) != reg::ok || mb == 0)
    return xbase::cdx_cache_budget::default_bytes;
  return size_t(std::max(mb, least_index_cache_mb)) << 20;
}

}  // namespace

void apply_index_cache_setting() { xbase::cdx_cache_budget::set(index_cache_bytes()); }

}  // namespace qr::catalog
