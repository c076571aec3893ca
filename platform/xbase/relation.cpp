#include "platform/xbase/relation.h"

#include <algorithm>
#include <numeric>

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expr_fields.h"
#include "platform/xbase/query_plan.h"

namespace qr::xbase {
namespace {

// Master rows read at a time by a scan.
constexpr uint32_t scan_batch = 256;
// The fewest rows a query's tags must narrow the master to before they are used.
constexpr size_t first_limit = 256;

}  // namespace

// The columns of every table of the relation: plain names are the master's, "alias->NAME"
// the table's of that alias.
class relation::resolver : public field_resolver {
 public:
  explicit resolver(const std::vector<member>& members) : members_(members) {}
  int resolve(std::string_view alias, std::string_view name, field_ref& out) const override {
    for (size_t m = 0; m < members_.size(); ++m) {
      const table& t = *members_[m].t;
      if (alias.empty() ? m != 0 : !ascii_iequal(alias, t.alias())) continue;
      const int field = t.layout().find(name);
      if (field < 0) return code::err_expr_field;
      out = field_ref{int(m), field, &t.layout().field(field)};
      return code::success;
    }
    return code::err_expr_field;
  }

 private:
  const std::vector<member>& members_;
};

int relation::init(table& t, compound_index* index) {
  free();
  if (!t.is_open()) return code::err_closed;
  member m;
  m.t = &t;
  m.index = index != nullptr && index->is_open() ? index : nullptr;
  members_.push_back(std::move(m));
  current_.assign(1, 0);
  return code::success;
}

void relation::free() {
  members_.clear();
  query_text_.clear();
  sort_text_.clear();
  query_ = expression();
  sort_ = expression();
  compiled_ = placed_ = sorted_ = false;
  rows_.clear();
  candidates_.clear();
  scan_rows_.clear();
  current_.clear();
}

int relation::add_slave(int parent, table& t, compound_index& index, std::string_view tag,
                        std::string_view parent_expression, relation_type type, int& id) {
  if (!active() || parent < 0 || size_t(parent) >= members_.size()) return code::err_relation;
  if (!t.is_open() || !index.is_open()) return code::err_closed;
  member m;
  m.t = &t;
  m.index = &index;
  m.parent = parent;
  m.type = type;
  if ((m.tag = index.find_tag(tag)) < 0) return code::err_field;
  int rc = m.link.compile(parent_expression, *members_[size_t(parent)].t);
  if (rc != code::success) return rc;
  if (m.link.type() != index.tag_type(m.tag)) return code::err_expr_type;
  members_.push_back(std::move(m));
  current_.assign(members_.size(), 0);
  compiled_ = placed_ = false;
  id = int(members_.size() - 1);
  return code::success;
}

int relation::compile(std::string_view text, expression& out) const {
  out = expression();
  if (text.empty()) return code::success;
  return out.compile(text, resolver(members_));
}

int relation::set_query(std::string_view filter) {
  if (!active()) return code::err_relation;
  compiled_ = placed_ = false;
  query_text_.assign(filter);
  int rc = compile(query_text_, query_);
  if (rc == code::success && query_.compiled() && query_.type() != value_type::logical)
    rc = code::err_expr_type;
  if (rc != code::success) query_text_.clear();
  return rc;
}

int relation::set_sort(std::string_view sort) {
  if (!active()) return code::err_relation;
  compiled_ = placed_ = false;
  sort_text_.assign(sort);
  int rc = compile(sort_text_, sort_);
  if (rc != code::success) sort_text_.clear();
  return rc;
}

// Chooses where master rows come from: the rows a query's tags give when they are few, else
// a sort's tag, else every row.
int relation::plan() {
  member& m = members_[0];
  int rc = m.t->record_count(count_);
  if (rc != code::success) return rc;
  source_ = source::table_scan;
  scan_next_ = 1;
  scan_rows_count_ = 0;
  candidates_.clear();
  candidate_at_ = 0;
  walk_started_ = false;
  sorted_ = !sort_text_.empty();
  if (m.index == nullptr) return code::success;
  if (!query_text_.empty()) {
    const std::vector<indexed_condition> parts = plan_filter(query_text_, *m.index, m.t->alias());
    const size_t most = std::max(first_limit, size_t(count_) / 4);
    std::vector<uint32_t> rows;
    for (size_t limit = first_limit; !parts.empty(); limit *= 8) {
      bool chosen = false;
      for (const indexed_condition& part : parts) {
        bool complete = false;
        if ((rc = collect_rows(*m.index, part, std::min(limit, most), rows, complete)) !=
            code::success)
          return rc;
        if (complete && (!chosen || rows.size() < candidates_.size())) {
          candidates_.swap(rows);
          chosen = true;
        }
      }
      if (chosen) {
        source_ = source::candidates;
        return code::success;
      }
      if (limit >= most) break;
    }
  }
  if (sorted_) {
    walk_tag_ = tag_of_expression(*m.index, sort_text_, m.t->alias());
    if (walk_tag_ >= 0) {
      source_ = source::tag_walk;
      sorted_ = false;
    }
  }
  return code::success;
}

int relation::load(size_t m, uint32_t recno) {
  member& s = members_[m];
  current_[m] = recno;
  if (recno == 0) {
    s.image.clear();
    return code::success;
  }
  return s.t->read_rows(recno, 1, s.image);
}

// The next master row (recno 0 at the end), its image loaded.
int relation::next_master(uint32_t& recno) {
  recno = 0;
  member& m = members_[0];
  for (;;) {
    uint32_t next = 0;
    int rc = code::success;
    switch (source_) {
      case source::table_scan: {
        if (scan_next_ > count_) return code::success;
        if (scan_next_ < scan_first_ || scan_next_ >= scan_first_ + scan_rows_count_) {
          const uint32_t n = std::min(scan_batch, count_ - scan_next_ + 1);
          rc = m.t->read_rows(scan_next_, n, scan_rows_);
          if (rc == code::eof) return code::success;  // the table shrank meanwhile
          if (rc != code::success) return rc;
          scan_first_ = scan_next_;
          scan_rows_count_ = n;
        }
        const size_t length = m.t->layout().record_length();
        const auto from = scan_rows_.begin() + std::ptrdiff_t((scan_next_ - scan_first_) * length);
        m.image.assign(from, from + std::ptrdiff_t(length));
        current_[0] = recno = scan_next_++;
        return code::success;
      }
      case source::candidates:
        if (candidate_at_ >= candidates_.size()) return code::success;
        next = candidates_[candidate_at_++];
        break;
      case source::tag_walk:
        rc = walk_started_ ? m.index->step(walk_tag_, true, walk_key_, walk_recno_)
                           : m.index->first(walk_tag_, walk_key_, walk_recno_);
        walk_started_ = true;
        if (rc == code::eof) return code::success;
        if (rc != code::success) return rc;
        next = walk_recno_;
        break;
    }
    rc = load(0, next);
    if (rc == code::eof) continue;  // a row gone since the index was read
    if (rc != code::success) return rc;
    recno = next;
    return code::success;
  }
}

// The rows of slave m that match its parent's current row, the first of them loaded.
int relation::match(size_t m) {
  member& s = members_[m];
  s.matches.clear();
  s.at = 0;
  const member& p = members_[size_t(s.parent)];
  if (current_[size_t(s.parent)] != 0) {
    std::string key;
    int rc = s.link.key(row_view{&p.t->layout(), p.image}, key);
    if (rc != code::success) return rc;
    key.resize(s.index->key_length(s.tag), ' ');
    std::string found;
    uint32_t recno = 0;
    rc = s.index->seek(s.tag, key, 0, found, recno);
    while (rc == code::success && found == key) {
      s.matches.push_back(recno);
      if (s.type == relation_type::exact) break;
      rc = s.index->step(s.tag, true, found, recno);
    }
    if (rc != code::success && rc != code::eof) return rc;
  }
  if (s.matches.empty()) s.matches.push_back(0);
  int rc = load(m, s.matches[0]);
  // A row gone since the index was read joins as a blank row.
  return rc == code::eof ? load(m, 0) : rc;
}

std::vector<row_view> relation::views() const {
  std::vector<row_view> out;
  out.reserve(members_.size());
  for (const member& m : members_) out.push_back(row_view{&m.t->layout(), m.image});
  return out;
}

int relation::test_current(bool& pass) {
  pass = true;
  if (!query_.compiled()) return code::success;
  const std::vector<row_view> rows = views();
  return query_.test(rows, pass);
}

// Moves to the next combined row that passes the query; `found` false at the end.
int relation::next_combined(bool& found) {
  found = false;
  for (;;) {
    int rc = code::success;
    if (!master_loaded_) {
      uint32_t recno = 0;
      if ((rc = next_master(recno)) != code::success) return rc;
      if (recno == 0) return code::success;
      master_loaded_ = true;
      for (size_t m = 1; m < members_.size(); ++m)
        if ((rc = match(m)) != code::success) return rc;
    } else {
      // The last slave with a further match moves on; the slaves after it match anew.
      size_t m = members_.size() - 1;
      for (; m >= 1; --m) {
        member& s = members_[m];
        if (s.at + 1 < s.matches.size()) {
          ++s.at;
          if ((rc = load(m, s.matches[s.at])) == code::eof) rc = load(m, 0);
          for (size_t j = m + 1; rc == code::success && j < members_.size(); ++j) rc = match(j);
          if (rc != code::success) return rc;
          break;
        }
      }
      if (m == 0) {
        master_loaded_ = false;
        continue;
      }
    }
    bool pass = false;
    if ((rc = test_current(pass)) != code::success) return rc;
    if (pass) {
      found = true;
      return code::success;
    }
  }
}

// Every combined row, in the sort's order.
int relation::materialise() {
  rows_.clear();
  std::vector<std::string> keys;
  std::string key;
  for (;;) {
    bool found = false;
    int rc = next_combined(found);
    if (rc != code::success) return rc;
    if (!found) break;
    const std::vector<row_view> rows = views();
    if ((rc = sort_.key(rows, key)) != code::success) return rc;
    keys.push_back(key);
    rows_.insert(rows_.end(), current_.begin(), current_.end());
  }
  row_count_ = keys.size();
  std::vector<size_t> order(row_count_);
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  const size_t stride = members_.size();
  std::vector<uint32_t> sorted(rows_.size());
  for (size_t i = 0; i < row_count_; ++i)
    std::copy_n(rows_.begin() + std::ptrdiff_t(order[i] * stride), stride,
                sorted.begin() + std::ptrdiff_t(i * stride));
  rows_.swap(sorted);
  return code::success;
}

int relation::show() {
  placed_ = true;
  for (size_t m = 0; m < members_.size(); ++m) {
    const int rc = current_[m] != 0 ? members_[m].t->go(current_[m]) : members_[m].t->go_eof();
    if (rc != code::success) return rc;
  }
  return code::success;
}

int relation::show_end() {
  placed_ = false;
  std::fill(current_.begin(), current_.end(), 0);
  for (member& m : members_) {
    const int rc = m.t->go_eof();
    if (rc != code::success) return rc;
  }
  return code::eof;
}

int relation::top() {
  if (!active()) return code::err_relation;
  int rc = code::success;
  if (!compiled_) {
    if ((rc = compile(query_text_, query_)) != code::success ||
        (rc = compile(sort_text_, sort_)) != code::success)
      return rc;
    compiled_ = true;
  }
  if ((rc = plan()) != code::success) return rc;
  master_loaded_ = false;
  position_ = 0;
  if (sorted_) {
    if ((rc = materialise()) != code::success) return rc;
    if (row_count_ == 0) return show_end();
    std::copy_n(rows_.begin(), members_.size(), current_.begin());
  } else {
    bool found = false;
    if ((rc = next_combined(found)) != code::success) return rc;
    if (!found) return show_end();
  }
  position_ = 1;
  return show();
}

int relation::advance(int64_t n) {
  if (sorted_) {
    const uint64_t target = position_ + uint64_t(n);
    if (target > row_count_) return show_end();
    std::copy_n(rows_.begin() + std::ptrdiff_t((target - 1) * members_.size()), members_.size(),
                current_.begin());
    position_ = target;
    return show();
  }
  for (int64_t i = 0; i < n; ++i) {
    bool found = false;
    int rc = next_combined(found);
    if (rc != code::success) return rc;
    if (!found) return show_end();
    ++position_;
  }
  return show();
}

int relation::skip(int32_t n) {
  if (!active()) return code::err_relation;
  if (!placed_) return code::err_record;
  if (n > 0) return advance(n);
  if (n == 0) return show();
  const int64_t target = int64_t(position_) + n;
  int rc = top();
  if (rc != code::success) return rc;
  if (target < 1) return code::bof;
  return advance(target - 1);
}

bool relation::matched(int id) const {
  return id >= 0 && size_t(id) < current_.size() && current_[size_t(id)] != 0;
}

uint32_t relation::recno(int id) const {
  return id >= 0 && size_t(id) < current_.size() ? current_[size_t(id)] : 0;
}

}  // namespace qr::xbase
