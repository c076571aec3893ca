/*
 * Connects the plain function callbacks of a transport record to one stream and its hooks, both
 * held in a single process-wide state. set_job_stream stores the pair, fill_transport registers
 * the callbacks in a transport's slots, and each callback that needs the stream looks it up when
 * called. With no stream set, those callbacks do nothing or return 0.
 */
#include "engine/bundle/stream_callbacks.h"

#include <memory>
#include <string>

#include "engine/bundle/transport_callbacks.h"

namespace qr::bundle {
namespace {

struct job_stream_state {
  bundle_stream* stream = nullptr;
  stream_hooks hooks;
};

job_stream_state& state() {
  static job_stream_state s;
  return s;
}

// Hands a copy of the transport, its path set to the item, to a hook.
void nested(const std::function<void(BUNDLE_TRANSPORT_S&)>& hook, BUNDLE_TRANSPORT_S* t,
            const char* item) {
  if (!hook || t == nullptr) return;
  // The hook works on a copy, so the caller's transport keeps its own path while the nested item
  // is handled.
  auto copy = std::make_unique<BUNDLE_TRANSPORT_S>(*t);
  set_field(copy->path, item);
  hook(*copy);
}

void cb_nested_backup(BUNDLE_TRANSPORT_S* t, const char* item) {
  nested(state().hooks.nested_backup_item, t, item);
}

void cb_nested_restore(BUNDLE_TRANSPORT_S* t, const char* item) {
  nested(state().hooks.nested_restore_item, t, item);
}

void cb_nothing_nested(BUNDLE_TRANSPORT_S*, const char*) {}
void cb_nothing(BUNDLE_TRANSPORT_S*) {}

int cb_begin_item(BUNDLE_TRANSPORT_S* t) {
  if (bundle_stream* s = job_stream()) {
    // strnlen bounds the read to the field, so a tag or path that fills its array without a
    // closing null is still read correctly.
    std::string tag(t->tag, strnlen(t->tag, sizeof t->tag));
    std::string path(t->path, strnlen(t->path, sizeof t->path));
    s->begin_item(tag + item_path_without_tag(path.c_str()));
  }
  return 0;
}

// The answer is 0 whatever the stream did with the data; a refusal is seen through the stream's
// own state, as stream_session::refused does.
int cb_write_data(BUNDLE_TRANSPORT_S*, const void* data, int length) {
  if (bundle_stream* s = job_stream(); s != nullptr && length > 0) s->write_data(data, size_t(length));
  return 0;
}

int cb_end_item(BUNDLE_TRANSPORT_S*) {
  if (bundle_stream* s = job_stream()) s->end_item();
  return 0;
}

int cb_sequence(BUNDLE_TRANSPORT_S*) {
  bundle_stream* s = job_stream();
  return s != nullptr ? s->device().media_sequence() : 0;
}

int64_t cb_data_offset(BUNDLE_TRANSPORT_S*) {
  bundle_stream* s = job_stream();
  return s != nullptr ? s->device().data_offset() : 0;
}

int cb_read_block(BUNDLE_TRANSPORT_S*, void* buffer, int length) {
  bundle_stream* s = job_stream();
  // A negative length is turned away before the cast, which would make it a huge size.
  return s != nullptr && length >= 0 ? s->read_block(buffer, size_t(length), false) : 0;
}

void cb_index_line(BUNDLE_TRANSPORT_S*, const char* line, const char*) {
  if (bundle_stream* s = job_stream()) s->index_line(line);
}

int cb_size_probe(BUNDLE_TRANSPORT_S* t, const char* format, const char* path) {
  const auto& hook = state().hooks.size_probe_item;
  return hook ? hook(*t, format, path) : 0;
}

}  // namespace

// Both parts are replaced together, so passing only a null stream also drops the hooks of the
// previous one. The stream is not owned: its owner must unset it here before destroying it.
void set_job_stream(bundle_stream* stream, stream_hooks hooks) {
  state().stream = stream;
  state().hooks = std::move(hooks);
}

bundle_stream* job_stream() { return state().stream; }

bool writes_to_job_stream(const BUNDLE_TRANSPORT_S& t) {
  // The comparison relies on register_callback giving the same value each time for the same
  // function. An empty slot is ruled out first.
  return t.write_data != 0 && t.write_data == register_callback(cb_write_data);
}

bool reads_job_stream(const BUNDLE_TRANSPORT_S& t) {
  return t.read_block != 0 && t.read_block == register_callback(cb_read_block);
}

// `t.op` must be set before the call, because it decides whether the nested slots get a working
// callback or one that does nothing.
void fill_transport(BUNDLE_TRANSPORT_S& t) {
  t.nested_backup = register_callback(t.op == op_backup ? cb_nested_backup : cb_nothing_nested);
  t.nested_restore = register_callback(t.op == op_restore || t.op == op_verify
                                           ? cb_nested_restore : cb_nothing_nested);
  t.begin_item = register_callback(cb_begin_item);
  t.write_data = register_callback(cb_write_data);
  t.end_item = register_callback(cb_end_item);
  t.sequence = register_callback(cb_sequence);
  t.data_offset = register_callback(cb_data_offset);
  t.item_opened = register_callback(cb_nothing);
  t.read_block = register_callback(cb_read_block);
  t.item_closed = register_callback(cb_nothing);
  t.index_line = register_callback(cb_index_line);
  t.size_probe = register_callback(cb_size_probe);
}

}  // namespace qr::bundle
