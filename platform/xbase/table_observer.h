#pragma once
// What a table tells the structures that must follow its rows (the structural index). Every
// call comes from the handle that writes, while it holds the table lock. A non-success result
// of a before_ call refuses the write: nothing of the row is written and the caller of append,
// flush or unlock gets that result (code::unique for a key a unique tag already holds). A
// failure of an after_ call comes back to the caller too, but the row is written by then.
//
// In the images given to before_ calls, memo columns still hold their old references (new
// memo text is written only once the row is accepted); no key may depend on a memo column.

#include <cstdint>

#include "platform/xbase/codes.h"
#include "platform/xbase/row_view.h"

namespace qr::xbase {

class table;

class table_observer {
 public:
  virtual ~table_observer() = default;

  // The lock was just taken; other handles may have changed the files since the last one.
  virtual int locked(table&) { return code::success; }
  // The lock is about to be released.
  virtual int unlocking(table&) { return code::success; }

  virtual int before_append(table&, uint32_t /*recno*/, row_view /*row*/) { return code::success; }
  virtual int after_append(table&, uint32_t /*recno*/, row_view /*row*/) { return code::success; }
  // An existing row changes (columns or deletion mark) from `before` to `after`.
  virtual int before_update(table&, uint32_t /*recno*/, row_view /*before*/, row_view /*after*/) {
    return code::success;
  }
  virtual int after_update(table&, uint32_t /*recno*/, row_view /*before*/, row_view /*after*/) {
    return code::success;
  }
  // Deleted rows were removed and the others renumbered; or rows appended under the lock were
  // dropped because writing them failed.
  virtual int after_pack(table&) { return code::success; }
};

}  // namespace qr::xbase
