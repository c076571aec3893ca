#include "platform/xbase/expr_fields.h"

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"

namespace qr::xbase {

int table_resolver::resolve(std::string_view alias, std::string_view name, field_ref& out) const {
  if (!alias.empty() && !ascii_iequal(alias, alias_)) return code::err_expr_field;
  const int index = layout_.find(name);
  if (index < 0) return code::err_expr_field;
  out = field_ref{0, index, &layout_.field(index)};
  return code::success;
}

}  // namespace qr::xbase
