/*
 * Fills in a prompt's texts before handing them on, so a sink may read all three without checking
 * for null.
 */
#include "devices/prompt_codes.h"

namespace qr::dev {
namespace {

const char* or_blank(const char* text) { return text && *text ? text : prompt_blank; }

}  // namespace

int raise_prompt(const prompt_sink& sink, int code, const char* text1, const char* text2,
                 const char* text3) {
  if (!sink) return answer_cancel;
  return sink(code, or_blank(text1), or_blank(text2), or_blank(text3));
}

}  // namespace qr::dev
