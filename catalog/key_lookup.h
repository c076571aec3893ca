#pragma once
// Finding the live rows of a job (JobsTable.dbf, MEDBKP.DBF) by their key. The key is a
// caller's text: it goes into the query only as a literal, so it can never change what the
// query does.

#include <string>
#include <string_view>

#include "catalog/catalog_table.h"
#include "catalog/table_query.h"

namespace qr::catalog {

// Starts `query` over `t` on the first live row (in record order) whose REC_ID is `key`,
// leaving the table on it: code::row_found, code::no_row (also for a key that no literal can
// express), code::query_not_made (the table is not open).
int find_key_row(table_query& query, catalog_table& t, std::string_view key);

// ".NOT.DELETED().AND.REC_ID = " and the key as a literal; empty for a key that no literal
// can express (it names no row).
std::string key_filter(std::string_view key);

// ".AND.REC_ID # '...'" for each special key (foundation/job_key.h): appended to a filter, it
// leaves the rows of jobs only.
std::string special_keys_excluded();

}  // namespace qr::catalog
