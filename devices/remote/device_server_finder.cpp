/*
 * Keeps one process-wide finder that collects the addresses of device servers answering a
 * multicast probe. The free functions reach it through a slot guarded by a mutex: a probe empties
 * the list and sends, on_message adds accepted answers, and list_device_servers reads what has
 * arrived so far. A probe needs a running finder and otherwise returns -1. The list has its own
 * semaphore, since on_message does not take the slot's mutex.
 */
#include "devices/remote/device_server_finder.h"

#include <arpa/inet.h>

#include <memory>
#include <mutex>

#include "foundation/job_log.h"
#include "platform/sync/wait.h"

namespace qr::dev {
namespace {

struct finder_slot {
  std::mutex lock;
  std::unique_ptr<device_server_finder> finder;
};

finder_slot& slot() {
  static finder_slot s;
  return s;
}

// Holds the finder's list lock for a scope.
class list_hold {
 public:
  explicit list_hold(semaphore& lock) : lock_(lock), held_(lock.wait(sync::infinite) == 0) {}
  ~list_hold() {
    if (held_) lock_.release(1);
  }
  list_hold(const list_hold&) = delete;
  list_hold& operator=(const list_hold&) = delete;

 private:
  semaphore& lock_;
  bool held_;
};

}  // namespace

device_server_finder::device_server_finder() {
  configure(multicast_group, finder_answer_port, 1);
}

device_server_finder::~device_server_finder() { stop(); }

int device_server_finder::on_message(const std::string& sender, const std::string& message) {
  if (message.empty() || message[0] != '>') return 0;
  // Only the part before the colon counts, so one server answering from two ports takes one entry;
  // without a colon the whole text is kept.
  const std::string address = sender.substr(0, sender.find(':'));
  in_addr from{};
  const bool near = inet_pton(AF_INET, address.c_str(), &from) == 1 &&
                    on_connected_network(from, connected_networks());
  log_format1(near ? unistr("Device server answered from %s\n")
                   : unistr("Device server answer from %s ignored: not on a connected network\n"),
              unistr(sender.c_str()));
  if (!near) return 0;
  const unistr entry(address.c_str());
  list_hold hold(lock_);
  // Entries fill from the front and are cleared together, so the first empty place ends the list
  // and no duplicate can lie beyond it.
  for (int i = 0; i < finder_list_size; ++i) {
    unistr& slot_text = servers_.at(i);
    if (slot_text.empty()) {
      slot_text = entry;
      return 0;
    }
    if (slot_text == entry) return 0;
  }
  return 0;  // the list is full
}

void device_server_finder::clear() {
  list_hold hold(lock_);
  for (int i = 0; i < finder_list_size; ++i) servers_.at(i) = unistr("");
}

unistr device_server_finder::joined() {
  list_hold hold(lock_);
  unistr out;
  wstring_array_join(out, servers_, u'\n');
  return out;
}

void start_device_server_finder() {
  std::lock_guard<std::mutex> hold(slot().lock);
  if (slot().finder && slot().finder->running()) return;
  slot().finder = std::make_unique<device_server_finder>();
  slot().finder->start();
}

void stop_device_server_finder() {
  std::lock_guard<std::mutex> hold(slot().lock);
  // The stopped finder stays in the slot, so its list can still be read until the next start
  // replaces it.
  if (slot().finder) slot().finder->stop();
}

int probe_device_servers() {
  std::lock_guard<std::mutex> hold(slot().lock);
  device_server_finder* finder = slot().finder.get();
  if (finder == nullptr || !finder->running()) return -1;
  // Cleared before sending, because a quick answer to this probe could otherwise be wiped.
  finder->clear();
  multicast_send(probe_text, multicast_group, multicast_first_port, probe_port_count);
  return 0;
}

unistr list_device_servers() {
  std::lock_guard<std::mutex> hold(slot().lock);
  return slot().finder ? slot().finder->joined() : unistr("");
}

}  // namespace qr::dev
