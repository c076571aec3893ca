// The file side of the settings store: deciding between an XML keylist file and an INI file
// by the first line, and reading the XML form.

#include <string>

#include "foundation/dir_scan.h"
#include "foundation/file_stream.h"
#include "foundation/keylist.h"
#include "foundation/keylist_reader.h"
#include "foundation/path_names.h"
#include "foundation/results.h"
#include "foundation/stream_reader.h"
#include "foundation/text_stream.h"
#include "foundation/xml_reader.h"

namespace qr {
namespace {

constexpr size_t file_buffer_bytes = 512;
constexpr size_t probe_line_units = 511;

// True when the file's first line, read as text, begins with "<".
bool first_line_is_markup(const std::string& path) {
  file_stream file(file_buffer_bytes);
  if (file.open(unistr(path.c_str()), list_read_mode) != result_ok) return false;
  text_stream text(&file);
  char16_t line[probe_line_units + 1];
  const bool markup = text.read_line(line, probe_line_units) && line[0] == u'<';
  file.close();
  return markup;
}

}  // namespace

int keylist::load_file() {
  const std::string path = expand_path_ansi(source_.ansi());
  if (!file_exists(unistr(path.c_str()))) return result_not_done;
  file_stream probe(file_buffer_bytes);
  if (probe.open(unistr(path.c_str()), list_read_mode) != result_ok) {
    refusal_ = "The file " + path +
               " is not a regular file reached without a link, or cannot be read: it was not"
               " used.";
    return result_done;
  }
  probe.close();
  if (first_line_is_markup(path))
    load_xml(path.c_str());
  else
    load_ini(path.c_str());
  return result_done;
}

void keylist::load_xml(const char* path) {
  file_stream file(file_buffer_bytes);
  if (file.open(unistr(path), list_read_mode) != result_ok) return;
  stream_reader reader;
  reader.attach(&file);
  keylist_reader handler(*this);
  // A malformed file adds what was read before the fault: the store reports no errors.
  xml_parse(reader, handler);
  file.close();
}

}  // namespace qr
