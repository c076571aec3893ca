#pragma once
// How an expression finds its columns. A name is either plain (a column of the expression's
// own table) or "alias->NAME" (a column of a table joined to it). The resolver says which
// source row holds the column; when the expression runs, it is given one row per source, the
// expression's own table being source 0 (DELETED() tests that row).

#include <string>
#include <string_view>

#include "platform/xbase/field_def.h"

namespace qr::xbase {

struct field_ref {
  int source = 0;
  int field = 0;
  const field_info* info = nullptr;  // owned by the resolver's layout
};

class field_resolver {
 public:
  virtual ~field_resolver() = default;
  // `alias` is empty for a plain name. code::success or code::err_expr_field.
  virtual int resolve(std::string_view alias, std::string_view name, field_ref& out) const = 0;
};

// The columns of one table (source 0), also reachable as its alias, ignoring case.
class table_resolver : public field_resolver {
 public:
  table_resolver(const record_layout& layout, std::string alias)
      : layout_(layout), alias_(std::move(alias)) {}
  int resolve(std::string_view alias, std::string_view name, field_ref& out) const override;

 private:
  const record_layout& layout_;
  std::string alias_;
};

}  // namespace qr::xbase
