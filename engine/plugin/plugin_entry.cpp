/*
 * Turns a bundle, either a shared library or a function inside the engine, into an entry called
 * through one function pointer. Both load and bind_internal set that pointer before they call
 * bind, which uses it twice to obtain the tag and description. The tag helpers cut tags and item
 * texts into the parts that dispatch compares.
 */
#include "engine/plugin/plugin_entry.h"

#include <dlfcn.h>

#include <memory>

#include "foundation/job_log.h"

namespace qr::engine {

std::string tag_prefix(const std::string& tag) {
  if (tag.empty() || tag[0] != '$') return {};
  const size_t second = tag.find('$', 1);
  return second == std::string::npos ? std::string() : tag.substr(0, second + 1);
}

std::string tag_scheme(const std::string& text) {
  const std::string prefix = tag_prefix(text);
  const std::string rest = text.substr(prefix.size());
  const size_t end = rest.find("://");
  return end == std::string::npos ? rest : rest.substr(0, end + 3);
}

int plugin_entry::load(const std::string& host_file) {
  void* handle = ::dlopen(host_file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    load_error = why != nullptr ? why : host_file;
    return -1;
  }
  auto entry = reinterpret_cast<bundle_operation>(::dlsym(handle, "operation"));
  if (entry == nullptr) {
    load_error = host_file + " has no entry point \"operation\"";
    ::dlclose(handle);
    return -1;
  }
  // The entry takes the handle only after both lookups succeed, so after a failed first load the
  // destructor finds no library to close.
  library = handle;
  operation = entry;
  file = host_file;
  const size_t slash = file.rfind('/');
  std::string stem = file.substr(slash == std::string::npos ? 0 : slash + 1);
  stem = stem.substr(0, stem.rfind('.'));
  debug = !stem.empty() && stem.back() == 'd' ? 1 : 0;
  external = 1;
  bind();
  return 0;
}

void plugin_entry::bind_internal(bundle_operation entry) {
  debug = 0;
  operation = entry;
  bind();
}

void plugin_entry::bind() {
  auto t = std::make_unique<bundle::BUNDLE_TRANSPORT_S>();
  *t = {};
  t->op = op_bind;
  operation(t.get());
  t->op = op_describe;
  operation(t.get());
  // The tag is read only after the second call, so a bundle must leave it in the record when
  // describing itself.
  tag.assign(t->tag, strnlen(t->tag, sizeof t->tag));
  description.assign(t->description, strnlen(t->description, sizeof t->description));
  if (tag.empty() || tag[0] != '$')
    log_line(unistr(("WARNING: the BNDPLUG named \"" + tag + "\" doesn't start with '$'\n").c_str()));
  log_line(unistr(("Binding " + tag + " plugin " + (debug ? "[DEBUG]" : "") + " " +
                   (external ? "external" : "internal") + "\n")
                      .c_str()));
  prefix = tag_prefix(tag);
}

// Clearing the pointer lets the destructor run this again without closing the library twice.
void plugin_entry::unload() {
  if (library != nullptr) ::dlclose(library);
  library = nullptr;
  operation = nullptr;
  tag.clear();
  description.clear();
}

}  // namespace qr::engine
