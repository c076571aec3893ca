#include "engine/script/job_params.h"

#include <string_view>

#include "engine/script/text_compare.h"

namespace qr::engine {

void reset_job_parameters(job_params& params) {
  static_cast<job_reset_fields&>(params) = job_reset_fields{};
  params.burn_cancel = false;
}

namespace {

// The path as the lists hold their entries: a trailing "\*.*" (on paths longer than three
// characters) and then a trailing "\" removed.
std::u16string comparable_path(const unistr& path) {
  std::u16string p(path.view());
  if (p.size() > 3 && p.ends_with(u"\\*.*")) p.resize(p.size() - 4);
  if (!p.empty() && p.back() == u'\\') p.pop_back();
  return p;
}

// `entry` is `p` itself or one of its folders: p begins with it and goes on, if at all,
// with a new step.
bool covers(std::u16string_view p, std::u16string_view entry) {
  if (!begins_with_folded(p, entry)) return false;
  return p.size() == entry.size() || p[entry.size()] == u'\\';
}

// A drive root such as "C:\", which covers every path beginning with it.
bool is_drive_root(std::u16string_view entry) {
  return entry.size() >= 2 && entry.back() == u'\\' && entry[entry.size() - 2] == u':';
}

bool inclusion_covers(std::u16string_view p, std::u16string_view entry) {
  return covers(p, entry) || (begins_with_folded(p, entry) && is_drive_root(entry));
}

}  // namespace

bool below_entry(const std::string& entry, const unistr& path) {
  const unistr text(entry.c_str());
  return inclusion_covers(comparable_path(path), text.view());
}

int selection_test(const job_params& params, const unistr& path, bool ancestors) {
  if (equals_folded(params.operation_text.view(), u"restore") && params.dr_bck != 0) {
    return selection_selected;
  }
  const std::u16string p = comparable_path(path);
  for (const std::string& text : params.exclusions) {
    const unistr entry(text.c_str());
    if (covers(p, entry.view())) return selection_excluded;
  }
  for (const std::string& text : params.inclusions) {
    const unistr entry(text.c_str());
    const std::u16string_view i = entry.view();
    if (p.size() < i.size()) {
      // A folder on the way to the inclusion, not a name its next name begins with ("t1" of
      // "t10").
      if (ancestors && begins_with_folded(i, p) && i[p.size()] == u'\\') return selection_selected;
    } else if (inclusion_covers(p, i)) {
      return selection_selected;
    }
  }
  return selection_not_selected;
}

bool restore_selection_hit(const job_params& params, const std::string& text) {
  for (const std::string& entry : params.restore_selection) {
    if (text.find(entry) != std::string::npos) return true;
  }
  return false;
}

}  // namespace qr::engine
