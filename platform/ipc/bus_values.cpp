/*
 * Converts between sd-bus messages and vectors of bus_value, and opens the connection they travel
 * on. Reading follows the message's signature and writing follows the type each variant holds, so
 * both must cover the same kinds. Both stop at the first failure, leaving in place what was
 * already read or appended.
 */
#include "platform/ipc/bus_values.h"

#include <fcntl.h>
#include <unistd.h>

namespace qr::ipc {

bus_fd bus_fd::adopt(int fd) {
  bus_fd held;
  held.fd_ = fd;
  // A negative descriptor gets no owner, so the deleter never passes it to close.
  if (fd >= 0)
    held.owned_ = std::shared_ptr<const int>(new int(fd), [](const int* p) {
      ::close(*p);
      delete p;
    });
  return held;
}

// owned_ stays empty, so no copy of this value closes the descriptor; it must stay open until
// append_values has run.
bus_fd bus_fd::borrow(int fd) {
  bus_fd lent;
  lent.fd_ = fd;
  return lent;
}

bool read_values(sd_bus_message* m, std::vector<bus_value>& args) {
  const char* signature = sd_bus_message_get_signature(m, 1);
  // For "say" the walk reads a text at s, then a byte array at a, whose case also steps over the
  // y.
  for (const char* s = signature ? signature : ""; *s; ++s) {
    switch (*s) {
      case 'i': {
        int32_t v = 0;
        if (sd_bus_message_read_basic(m, 'i', &v) < 0) return false;
        args.emplace_back(v);
        break;
      }
      case 'u': {
        uint32_t v = 0;
        if (sd_bus_message_read_basic(m, 'u', &v) < 0) return false;
        args.emplace_back(v);
        break;
      }
      case 's': {
        const char* v = nullptr;
        if (sd_bus_message_read_basic(m, 's', &v) < 0) return false;
        args.emplace_back(std::string(v ? v : ""));
        break;
      }
      case 'h': {
        // The message's own descriptor goes with the message: the call keeps a copy.
        int fd = -1;
        if (sd_bus_message_read_basic(m, 'h', &fd) < 0) return false;
        // The copy gets number 3 or higher, so it cannot land on standard input, output or error
        // even when one is closed.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (copy < 0) return false;
        args.emplace_back(bus_fd::adopt(copy));
        break;
      }
      case 'a': {
        const void* data = nullptr;
        size_t size = 0;
        // When a ends the signature, s[1] is the terminating zero and the call is refused.
        if (s[1] != 'y' || sd_bus_message_read_array(m, 'y', &data, &size) < 0) return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        args.emplace_back(std::vector<uint8_t>(bytes, bytes + size));
        ++s;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

bool append_values(sd_bus_message* r, const std::vector<bus_value>& results) {
  for (const bus_value& v : results) {
    int rc = 0;
    if (const auto* i = std::get_if<int32_t>(&v)) {
      rc = sd_bus_message_append_basic(r, 'i', i);
    } else if (const auto* u = std::get_if<uint32_t>(&v)) {
      rc = sd_bus_message_append_basic(r, 'u', u);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      rc = sd_bus_message_append_basic(r, 's', s->c_str());
    } else if (const auto* f = std::get_if<bus_fd>(&v)) {
      const int fd = f->get();
      rc = sd_bus_message_append_basic(r, 'h', &fd);  // the message takes a copy
    } else {
      const auto& bytes = std::get<std::vector<uint8_t>>(v);
      rc = sd_bus_message_append_array(r, 'y', bytes.data(), bytes.size());
    }
    if (rc < 0) return false;
  }
  return true;
}

sd_bus* open_bus(const std::string& address) {
  sd_bus* bus = nullptr;
  if (address.empty()) {
    if (sd_bus_open_system(&bus) < 0) return nullptr;
  } else if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address.c_str()) < 0 ||
             sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    // bus is still null if sd_bus_new failed, which sd_bus_unref accepts; after a later failure
    // this releases the unstarted connection.
    sd_bus_unref(bus);
    return nullptr;
  }
  return bus;
}

}  // namespace qr::ipc
