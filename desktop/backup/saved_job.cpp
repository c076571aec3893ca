/*
 * Reads a saved job file into the fields the desktop shows. The file is opened and checked for
 * kind and size, read whole, and handed to the XML parser; the fields found are cut to fixed
 * limits. The caller's job changes only when parsing succeeds, and the returned status selects the
 * sentence shown to the user.
 */
#include "desktop/backup/saved_job.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop/app/job_script_text.h"
#include "engine/bundle/xml_text.h"
#include "foundation/results.h"
#include "foundation/xml_doc.h"
#include "foundation/xml_search.h"

namespace qr::desktop {
namespace {

// At most `limit` characters of the text, never cut inside one.
std::string bounded(std::string bytes, size_t limit) {
  size_t characters = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx and belong to the character before them, so
    // they are not counted.
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) continue;
    // The cut falls at the first byte of the character past the limit: with limit 2, "añb" is cut
    // at byte 3, leaving "añ" whole.
    if (characters++ == limit) {
      bytes.resize(i);
      break;
    }
  }
  return bytes;
}
std::string bounded(const unistr& text, size_t limit) {
  return bounded(std::string(text.utf8()), limit);
}

std::string attribute(xml_node* node, const char* name, size_t limit) {
  const dict_entry* entry = node->find(name);
  return entry ? bounded(bundle::attribute_text(entry->value()), limit) : std::string();
}

// The set path after the URL's last slash, and the folder part the destination field shows.
void take_set_path(std::string set_path, saved_job& job) {
  job.set_path = std::move(set_path);
  // "C:\b\set1" gives the destination "C:\b"; a path without a backslash is shown whole.
  const size_t cut = job.set_path.rfind('\\');
  job.destination = cut == std::string::npos ? job.set_path : job.set_path.substr(0, cut);
}

}  // namespace

saved_job_status parse_saved_job(const std::string& text, saved_job& job) {
  xml_doc document;
  xml_node* script = job_script_element(text, document);
  if (script == nullptr) return saved_job_status::not_a_job;
  xml_node* dataset = find_child_element(document.root(), unistr("dataset"));
  // Filled apart from `job`, which is replaced only at the end.
  saved_job found;
  found.name = attribute(script, "name", job_name_limit);
  if (xml_node* device = find_element(dataset, unistr("writedevice"))) {
    // The extra 16 characters leave room for what precedes the last slash; the path is then
    // bounded again on its own.
    const std::string url = bounded(bundle::element_text(device->text()), job_path_limit + 16);
    const size_t slash = url.rfind('/');
    take_set_path(bounded(slash == std::string::npos ? url : url.substr(slash + 1), job_path_limit),
                  found);
  }
  if (xml_node* info = find_element(dataset, unistr("devinfo"))) {
    const std::string type = attribute(info, "type", 16);
    const bool disk =
        strncasecmp(type.c_str(), "Disk", 4) == 0 || strncasecmp(type.c_str(), "Remo", 4) == 0;
    found.has_device = true;
    if (disk) {
      found.device_row = "Disk";
      const std::string name = attribute(info, "devname", job_path_limit + 7);
      // The first seven bytes are not part of the path, hence the limit raised by 7 above. A
      // longer name replaces the path taken from writedevice; a shorter one leaves it standing.
      if (name.size() > 7) take_set_path(name.substr(7), found);
    } else {
      found.device_row = attribute(info, "dispname", 99);
    }
  }
  job = std::move(found);
  return saved_job_status::read;
}

saved_job_status read_saved_job(const std::string& path, saved_job& job) {
  // Without waiting: a FIFO at the name is refused below, never waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // errno is read at once, before another call can change it.
  if (fd < 0)
    return errno == EACCES || errno == EPERM ? saved_job_status::denied
                                             : saved_job_status::unreadable;
  struct stat info {};
  std::string text;
  // The checks use the open descriptor, so they apply to the very file that is read, even if the
  // name is given to another meanwhile. The size is checked before memory is set aside for it.
  bool ok =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= job_file_limit;
  if (ok) {
    text.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      // Zero means the file ended earlier than its size said, a negative value a read error; both
      // stop the loop.
      if (n <= 0) break;
      done += size_t(n);
    }
    // Cuts off the zero bytes that were never filled, so the parser sees only what was read.
    text.resize(done);
  }
  ::close(fd);
  if (!ok) return saved_job_status::unreadable;
  return parse_saved_job(text, job);
}

std::string saved_job_refusal(const std::string& path, saved_job_status status) {
  const std::string job = "The backup job " + path + " cannot be read: ";
  switch (status) {
    case saved_job_status::read:
      return {};
    case saved_job_status::denied:
      return job + "you may not read it. Its owner may give you the right to read it.";
    case saved_job_status::unreadable:
      // The shift by 20 turns bytes into MiB.
      return job + "it is no file of at most " + std::to_string(job_file_limit >> 20) +
             " MiB that can be opened.";
    // Leaves the switch for the last return, which also answers any value outside the enumeration.
    case saved_job_status::not_a_job:
      break;
  }
  return job + "it is not a backup job file.";
}

}  // namespace qr::desktop
