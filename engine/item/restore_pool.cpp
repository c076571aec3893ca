#include "engine/item/restore_pool.h"

#include "engine/bundle/transport_callbacks.h"
#include "engine/item/file_items.h"

namespace qr::engine {

namespace {

// The pool in use and the transport's own message slot. Job thread only, as the job binding.
struct active_pool {
  bundle::BUNDLE_TRANSPORT_S* transport = nullptr;
  uint32_t own_slot = 0;
  uint32_t in_order_slot = 0;
  int reporting = 0;
};
active_pool active;

void message_in_order(int level, bundle::BUNDLE_TRANSPORT_S* t, const char* text) {
  if (active.transport == nullptr) return;
  if (active.reporting == 0) settle_restores(active.transport, true);
  const restore_pool::reporting straight;
  const uint32_t slot = t->message;
  t->message = active.own_slot;
  bundle::call_message(*t, level, text);
  t->message = slot;
}

}  // namespace

restore_pool::reporting::reporting() {
  if (++active.reporting == 1 && active.transport != nullptr)
    active.transport->message = active.own_slot;
}

restore_pool::reporting::~reporting() {
  if (--active.reporting == 0 && active.transport != nullptr)
    active.transport->message = active.in_order_slot;
}

restore_pool::restore_pool(bundle::BUNDLE_TRANSPORT_S& transport, item_job& job, unsigned workers)
    : transport_(transport), job_(job) {
  ahead_ = std::make_unique<restore_ahead>(workers);
  job_.finishing = ahead_.get();
  const uint32_t in_order = bundle::register_callback(bundle::message_fn(message_in_order));
  // A transport without messages, or a full callback table, needs no reordering or cannot
  // have it: the files are still reported in order among themselves.
  if (transport_.message == 0 || in_order == 0) return;
  active = {&transport_, transport_.message, in_order, 0};
  transport_.message = in_order;
}

restore_pool::~restore_pool() {
  settle_restores(&transport_, true);
  if (active.transport == &transport_) {
    transport_.message = active.own_slot;
    active = {};
  }
  job_.finishing = nullptr;
}

}  // namespace qr::engine
