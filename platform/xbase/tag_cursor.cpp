#include "platform/xbase/tag_cursor.h"

#include "platform/xbase/codes.h"

namespace qr::xbase {

int tag_cursor::select(std::string_view tag) {
  placed_ = false;
  const int found = index_.find_tag(tag);
  if (found < 0) return found;
  tag_ = found;
  return code::success;
}

// Makes the entry found current in the table, or leaves the table past its end.
int tag_cursor::show(int rc) {
  if (rc == code::success) {
    placed_ = true;
    const int moved = table_.go(recno_);
    return moved == code::err_record ? code::err_corrupt : moved;
  }
  if (rc == code::eof || rc == code::bof) {
    const int moved = table_.go_eof();
    if (rc == code::eof) placed_ = false;
    return moved == code::success ? rc : moved;
  }
  return rc;
}

int tag_cursor::top() {
  if (tag_ < 0) return code::err_field;
  return show(index_.first(tag_, key_, recno_));
}

int tag_cursor::bottom() {
  if (tag_ < 0) return code::err_field;
  return show(index_.last(tag_, key_, recno_));
}

int tag_cursor::seek_key(std::string_view key, bool partial) {
  if (tag_ < 0) return code::err_field;
  int rc = index_.seek(tag_, key, 0, key_, recno_);
  if (rc != code::success) return show(rc);
  const std::string_view wanted = partial ? key : key.substr(0, key_.size());
  const bool match = key_.compare(0, wanted.size(), wanted) == 0;
  rc = show(rc);
  return rc == code::success && !match ? int(code::after) : rc;
}

int tag_cursor::seek(const value& v, bool partial) {
  std::string key;
  int rc = index_.key_of(tag_, v, partial, key);
  return rc == code::success ? seek_key(key, partial) : rc;
}

int tag_cursor::seek(std::string_view text, bool partial) {
  value v;
  v.type = value_type::character;
  v.text.assign(text);
  return seek(v, partial);
}

int tag_cursor::seek(double number) {
  value v;
  v.type = value_type::numeric;
  v.number = number;
  return seek(v, false);
}

int tag_cursor::skip(int32_t n) {
  if (tag_ < 0) return code::err_field;
  if (!placed_) return code::err_record;
  const bool forward = n >= 0;
  int rc = code::success;
  for (int64_t i = 0; i < (forward ? int64_t(n) : -int64_t(n)); ++i) {
    std::string key = key_;
    uint32_t recno = recno_;
    rc = index_.step(tag_, forward, key, recno);
    if (rc != code::success) break;
    key_ = std::move(key);
    recno_ = recno;
  }
  if (rc == code::bof) return show(code::success) == code::success ? int(code::bof) : rc;
  return show(rc);
}

}  // namespace qr::xbase
