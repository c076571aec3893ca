#pragma once
// A relation: a master table with slave tables joined to it, a query over the combined rows
// and an optional sort. A slave is joined through one of its tags: its rows are those whose
// key in that tag equals the key of a "master expression" evaluated over its parent's row
// (the master, or another slave). An exact slave gives one row (the first in tag order); a
// scan slave gives one combined row per matching row. A parent row without a match gives one
// combined row in which the slave's row is blank. Combined rows come in the master's record
// order, each master row's combinations in tag order of its slaves (the last slave varying
// fastest); a sort orders them by the sort expression, ties keeping that order.
//
// Query and sort are dBASE expressions; plain column names are the master's, "alias->NAME"
// names a slave's column (the alias is the table file's base name). Queries whose parts
// compare a tag's key expression with a constant read only the rows those tags give (see
// platform/xbase/query_plan.h); a sort that is the key expression of a master tag walks that
// tag instead of sorting.
//
// Each move (top, skip) leaves every table of the relation on its row of the combined row:
// table::go for a row, or past the end with a blank row for a blank slave row; a caller reads
// the columns through the table handles, and may change the current rows. Rows are read
// again at every move, so a move shows each row as it stands then; which rows a sorted
// relation holds is settled by top().
//
// The relation does not own its tables; they must stay open while it is used.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/compound_index.h"
#include "platform/xbase/expression.h"
#include "platform/xbase/table.h"

namespace qr::xbase {

enum class relation_type { exact, scan };

class relation {
 public:
  // The relation's number of its master.
  static constexpr int master = 0;

  // Starts a relation over `t` (its index, when given, serves queries and sorts).
  // code::success or code::err_closed.
  int init(table& t, compound_index* index);
  // Adds a slave of `parent` (master or a number an earlier add_slave gave): `t` joined
  // through its tag `tag` of `index` on `parent_expression` over the parent's row. `id` gets
  // the slave's number. code::success, code::err_relation (no such parent, or no relation),
  // code::err_field (no such tag), code::err_expr_ codes (the expression is refused or its
  // type is not the tag's).
  int add_slave(int parent, table& t, compound_index& index, std::string_view tag,
                std::string_view parent_expression, relation_type type, int& id);
  // The query; empty for every combined row. code::success or a code::err_expr_ code.
  int set_query(std::string_view filter);
  // The sort; empty for none. code::success or a code::err_expr_ code.
  int set_sort(std::string_view sort);

  // The first combined row: code::success, code::eof when there is none (every table is then
  // past its end), or a failure.
  int top();
  // Moves n combined rows on (back for negative n): code::success; code::eof past the last
  // (every table is then past its end); code::bof before the first (the first is then
  // current); or a failure. code::err_record before top().
  int skip(int32_t n = 1);
  // Forgets the relation (the tables stay open and where they are).
  void free();

  bool active() const { return !members_.empty(); }
  // Whether the table `id` has a row in the current combined row.
  bool matched(int id) const;
  uint32_t recno(int id) const;

 private:
  struct member {
    table* t = nullptr;
    compound_index* index = nullptr;
    int parent = -1;
    int tag = -1;
    expression link;  // over the parent's row
    relation_type type = relation_type::scan;
    std::vector<uint32_t> matches;  // 0: the blank row
    size_t at = 0;
    std::vector<uint8_t> image;
  };
  enum class source { table_scan, candidates, tag_walk };

  class resolver;
  int compile(std::string_view text, expression& out) const;
  int plan();
  int next_master(uint32_t& recno);
  int load(size_t m, uint32_t recno);
  int match(size_t m);
  int next_combined(bool& found);
  int test_current(bool& pass);
  std::vector<row_view> views() const;
  int show();
  int show_end();
  int advance(int64_t n);
  int materialise();

  std::vector<member> members_;
  std::string query_text_, sort_text_;
  expression query_, sort_;
  bool compiled_ = false;

  // Where master rows come from.
  source source_ = source::table_scan;
  uint32_t count_ = 0;
  uint32_t scan_next_ = 1;
  std::vector<uint8_t> scan_rows_;
  uint32_t scan_first_ = 0, scan_rows_count_ = 0;
  std::vector<uint32_t> candidates_;
  size_t candidate_at_ = 0;
  int walk_tag_ = -1;
  std::string walk_key_;
  uint32_t walk_recno_ = 0;
  bool walk_started_ = false;
  bool master_loaded_ = false;

  // A sorted relation's combined rows: members_.size() record numbers each.
  bool sorted_ = false;
  std::vector<uint32_t> rows_;
  size_t row_count_ = 0;

  bool placed_ = false;
  uint64_t position_ = 0;  // of the current combined row, from 1
  std::vector<uint32_t> current_;
};

}  // namespace qr::xbase
