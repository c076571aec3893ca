/*
 * Builds a SQLite table, its indexes and a prepared insert for each table definition passed in,
 * then appends rows through those inserts. A table is known by its position in the list, which
 * picks its name, its columns and its statement. A row takes start(), a set() for each column that
 * has a value, then append(); start() chooses the statement the other two work on, so one row is
 * under way at a time.
 */
#include "bench/sqlite_tables.h"

#include <cctype>
#include <system_error>

namespace qr::bench {
namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Splits the key expression into words and keeps those that name a field. With fields FILE_NAME
// and FILE_ID, "UPPER(FILE_NAME)+STR(FILE_ID)" gives "upper(FILE_NAME), FILE_ID": STR matches no
// field and drops out. An expression that names no field gives an empty string.
std::string index_columns(std::string_view expression,
                          const std::vector<xbase::field_def>& fields) {
  const std::string text = upper(expression);
  std::string out;
  // Words in order: a function name sets how the column inside it is indexed.
  bool descending = false, upper_case = false;
  for (size_t i = 0; i < text.size();) {
    if (!is_word(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && is_word(text[end])) ++end;
    const std::string word = text.substr(i, end - i);
    i = end;
    if (word == "DESCEND") descending = true;
    if (word == "UPPER") upper_case = true;
    for (const xbase::field_def& f : fields) {
      if (upper(f.name) != word) continue;
      if (!out.empty()) out += ", ";
      out += upper_case ? "upper(" + word + ")" : word;
      if (descending) out += " DESC";
      // Both flags end with the field they were waiting for, so a plain column after UPPER(...)
      // isn't wrapped too.
      descending = upper_case = false;
    }
  }
  return out;
}

bool sqlite_tables::exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool sqlite_tables::create(const std::filesystem::path& path,
                           const std::vector<const xbase::testing::table_definition*>& tables) {
  close();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
      !exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"))
    return false;
  for (size_t t = 0; t < tables.size(); ++t) {
    const xbase::testing::table_definition& d = *tables[t];
    const std::string name = "t" + std::to_string(t);
    std::string create = "CREATE TABLE " + name + " (";
    std::string insert = "INSERT INTO " + name + " VALUES (";
    columns_.emplace_back();
    for (size_t f = 0; f < d.fields.size(); ++f) {
      const bool number = d.fields[f].type == xbase::field_type::numeric;
      create += (f ? ", " : "") + upper(d.fields[f].name) + (number ? " INTEGER" : " TEXT");
      // SQLite numbers parameters from 1 but columns_ counts from 0: two fields give "?1, ?2", and
      // set() adds the 1.
      insert += (f ? ", ?" : "?") + std::to_string(f + 1);
      columns_.back().push_back(upper(d.fields[f].name));
    }
    if (!exec(create + ")")) return false;
    for (const xbase::tag_def& tag : d.tags)
      if (!exec(std::string(tag.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + name + "_" +
                tag.name + " ON " + name + " (" + index_columns(tag.expression, d.fields) + ")"))
        return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &statement, nullptr) != SQLITE_OK)
      return false;
    inserts_.push_back(statement);
  }
  return true;
}

void sqlite_tables::close() {
  for (sqlite3_stmt* s : inserts_) sqlite3_finalize(s);
  inserts_.clear();
  columns_.clear();
  current_ = nullptr;
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool sqlite_tables::begin() { return exec("BEGIN"); }
bool sqlite_tables::commit() { return exec("COMMIT"); }

int sqlite_tables::column(size_t t, std::string_view name) const {
  if (t >= columns_.size()) return -1;
  const std::string wanted = upper(name);
  for (size_t c = 0; c < columns_[t].size(); ++c)
    if (columns_[t][c] == wanted) return int(c);
  return -1;
}

void sqlite_tables::start(size_t t) {
  current_ = inserts_.at(t);
  // A reset keeps the old bindings; without this, a column not set would repeat an earlier row's
  // value.
  sqlite3_clear_bindings(current_);
}

void sqlite_tables::set(int column, int64_t value) {
  sqlite3_bind_int64(current_, column + 1, value);
}

void sqlite_tables::set(int column, std::string_view text) {
  sqlite3_bind_text(current_, column + 1, text.data(), int(text.size()), SQLITE_STATIC);
}

bool sqlite_tables::append() {
  const bool done = sqlite3_step(current_) == SQLITE_DONE;
  // Readies the statement for new bindings, also after a failed insert such as a duplicate key in
  // a unique index.
  sqlite3_reset(current_);
  return done;
}

}  // namespace qr::bench
