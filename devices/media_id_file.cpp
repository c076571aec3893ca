#include "devices/media_id_file.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/file_handle.h"
#include "foundation/results.h"
#include "foundation/unc_files.h"
#include "platform/security/groups.h"

namespace qr::dev {

namespace {

constexpr size_t line_room = 512;

// One line without its CR LF; false at the end of the file.
bool read_line(FILE* f, std::string& line) {
  char buffer[line_room];
  if (std::fgets(buffer, sizeof buffer, f) == nullptr) return false;
  line.assign(buffer, strcspn(buffer, "\r\n"));
  // The rest of an over-long line is skipped.
  if (std::strchr(buffer, '\n') == nullptr)
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
    }
  return true;
}

}  // namespace

unistr media_id_path(char16_t letter) {
  const char16_t text[] = {letter, u':', u'\\', 0};
  return unistr(unistr(text), unistr("Media.ID"));
}

std::string media_id_text(const media_id& id) {
  char text[line_room * 2];
  std::snprintf(text, sizeof text, "%s\n%s\n%d\n%lx\n", media_id_brand,
                id.label.substr(0, max_media_label).c_str(), id.sequence,
                static_cast<unsigned long>(id.volume_id));
  return text;
}

bool read_media_id(const unistr& path, media_id& out) {
  FILE* f = unc_fopen(path, unistr("r"));
  if (f == nullptr) return false;
  const bool is_media_id = read_media_id(f, out);
  std::fclose(f);
  return is_media_id;
}

bool read_media_id(FILE* f, media_id& out) {
  out = media_id{};
  std::string line;
  const bool is_media_id = read_line(f, line) &&
                           strncasecmp(line.c_str(), media_id_brand, media_id_brand_length) == 0;
  if (is_media_id) {
    if (read_line(f, line)) out.label = line.substr(0, max_media_label);
    if (read_line(f, line)) out.sequence = std::atoi(line.c_str());
    if (read_line(f, line)) out.volume_id = uint32_t(std::strtoul(line.c_str(), nullptr, 16));
  }
  return is_media_id;
}

namespace {

// The label is every member's to read, whoever wrote it: a disc or disk that holds several
// users' sets is told apart by it, whoever's job meets it next, and a disc records it as it is
// made. Nobody outside the system's group reads it.
void share_with_members(int fd) {
  uint32_t users = 0;
  if (sec::group_id(sec::users_group, users)) (void)::fchown(fd, uid_t(-1), gid_t(users));
  (void)::fchmod(fd, 0640);
}

}  // namespace

int write_media_id(const unistr& path, const media_id& id) {
  FILE* f = unc_fopen(path, unistr("w+"));
  if (f == nullptr) return -1;
  const std::string text = media_id_text(id);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  // A text stream keeps no descriptor of its own to give: the file written is taken again.
  file_handle written_file;
  if (written && closed && written_file.open(path, "rb") == result_ok)
    share_with_members(written_file.descriptor());
  return written && closed ? 0 : -1;
}

}  // namespace qr::dev
