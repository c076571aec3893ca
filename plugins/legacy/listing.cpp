/*
 * Opens a set through the duv_ worker calls, then pulls entries and their data chunks in turn and
 * prints them as text. Both public functions share run_listing and differ in the style they pass
 * and in whether they can stop after the id line. The order is init, start, files, stop; a file's
 * chunks are read to the end before the next file is asked for.
 */
#include "plugins/legacy/listing.h"

#include <cstdint>

#include "plugins/legacy/debug_printer.h"
#include "plugins/legacy/duv_worker.h"

namespace qr::legacyset {

namespace {

constexpr size_t preview_bytes = 16;

struct listing_style {
  bool depth_prefix;
  const char* preview_open;
  const char* preview_close;
};

// Joins root, directory and name with a single backslash where two parts meet: "C:\", "\DOS" and
// "A.TXT" give "C:\DOS\A.TXT". Empty parts add nothing, not even a separator.
std::string joined_path(const duv_entry& e) {
  std::string path = e.root;
  auto add = [&path](const std::string& part) {
    if (part.empty()) return;
    size_t from = 0;
    if (!path.empty() && path.back() == '\\') {
      while (from < part.size() && part[from] == '\\') ++from;
    } else if (!path.empty() && part[0] != '\\') {
      path += '\\';
    }
    path.append(part, from);
  };
  add(e.directory);
  add(e.display_name);
  return path;
}

void print_preview(const duv_entry& e, const listing_style& style) {
  duv_pdbg("%s", style.preview_open);
  for (size_t i = 0; i < e.chunk_length && i < preview_bytes; ++i) {
    const uint8_t c = e.chunk[i];
    if (c >= 32 && c < 127) {
      duv_pdbg("%c", c);
    } else {
      duv_pdbg("\\x%02d", c);
    }
  }
  duv_pdbg("%s", style.preview_close);
}

int run_listing(const std::string& set_path, const listing_style& style, bool stop_early) {
  if (duv_init("~/index") != 0) {
    duv_pdbg("Ooops, couldn't duv_init()\n");
    return -1;
  }
  // From here on each return path has to call duv_stop; a failed duv_init returns without it.
  if (duv_start_thread(set_path) != 0) {
    duv_pdbg("Ooops, couldn't duv_start_thread()\n");
    duv_stop();
    return -1;
  }
  const uint64_t id = duv_unique_id();
  char line[64];
  // Formatted by the standard snprintf, since the debug printer's own dialect takes 32-bit
  // integers and these are unsigned long.
  std::snprintf(line, sizeof line, "UNIQ: %08lx:%08lx\n", static_cast<unsigned long>(id >> 32),
                static_cast<unsigned long>(id & 0xFFFFFFFFu));
  duv_pdbg("%s", line);
  if (stop_early) {
    duv_pdbg("<stop early>\n");
    duv_stop();
    return 0;
  }
  duv_entry e;
  while (duv_next_file(e)) {
    std::string text;
    if (style.depth_prefix) text = "(" + std::to_string(e.depth) + ")";
    text += "\"" + joined_path(e) + "\"";
    if (e.directory_flag) text += " \\";
    duv_pdbg("{%s}", text.c_str());
    bool first = true;
    // A chunk length of 0 marks the end of the file's data, so an empty file prints no length and
    // no preview.
    for (duv_get_chunk(e); e.chunk_length != 0; duv_get_chunk(e)) {
      duv_pdbg("{%ld}", static_cast<int32_t>(e.chunk_length));
      if (first) print_preview(e, style);
      first = false;
    }
    duv_pdbg("\n");
  }
  duv_stop();
  return 0;
}

}  // namespace

int duv_restore(const std::string& set_path) {
  return run_listing(set_path, {true, "[\"", "\"]"}, false);
}

int main_duv_listing(const std::string& set_path, int stop_early) {
  return run_listing(set_path, {false, "contents:\"", "\"..."}, stop_early != 0);
}

}  // namespace qr::legacyset
