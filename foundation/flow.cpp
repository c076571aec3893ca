#include "foundation/flow.h"

#include <cstring>

#include "foundation/io_error.h"

namespace qr {

flow::flow() = default;
flow::~flow() = default;

int flow::open(const char* name, const char* mode) {
  if (tube_ && open_) tube_->close();  // a flow opened again lets go of its old channel
  tube_ = tube_for_name(name);
  open_ = false;
  if (!tube_) return -1;
  const int result = tube_->open(name[0] == ';' ? name + 1 : name, mode);
  open_ = result != -1;
  bytes_read_ = 0;
  bytes_written_ = 0;
  return open_ ? 0 : -1;
}

int flow::read(void* buffer, int size) {
  if (!tube_) {
    set_io_error_text("flow::read()");
    return -1;
  }
  const int n = tube_->read(buffer, size);
  if (n > 0) bytes_read_ += n;
  return n;
}

int flow::write(const void* data, int length) {
  if (!tube_) {
    set_io_error_text("flow::write()");
    return -1;
  }
  if (length == -1) length = data ? int(std::strlen(static_cast<const char*>(data))) : 0;
  const int n = tube_->write(data, length);
  if (n > 0) bytes_written_ += n;
  return n;
}

int flow::close() {
  open_ = false;
  return tube_ ? tube_->close() : -1;
}

int flow::control(char* text, int length) {
  if (text && std::strcmp(text, "@+") == 0) {
    bytes_read_ = 0;
    bytes_written_ = 0;
  }
  return tube_ ? tube_->control(text, length) : 0;
}

}  // namespace qr
