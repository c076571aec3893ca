#pragma once
// The column and tag lists of the system's tables (catalogue, per-job file index, schedules,
// selection), as the tests create them.

#include <string>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/field_def.h"

namespace qr::xbase::testing {

struct table_definition {
  std::string file;
  std::vector<field_def> fields;
  std::vector<tag_def> tags;
};

// Every table above, each with all its tags.
const std::vector<table_definition>& system_tables();
// One of them by file name.
const table_definition& system_table(const std::string& file);

}  // namespace qr::xbase::testing
