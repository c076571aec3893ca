#include "monitor/job_end_notice.h"

#include <algorithm>
#include <functional>
#include <sstream>

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/settings.h>

#include "monitor/tray_widgets.h"

namespace qr::monitor {
namespace {

int open_count = 0;

const rgb notice_blue{154, 190, 255};
const rgb white{255, 255, 255};
const wxColour error_text(255, 0, 0);
const wxColour normal_text(0, 0, 128);

notice_rect work_area() {
  const wxRect area = wxDisplay().GetClientArea();
  return {area.x, area.y, area.x + area.width, area.y + area.height};
}

// `text` broken into lines at blanks so that each fits `width` by `measure` (a line that holds
// a single longer word keeps it whole); line breaks in the text are kept.
std::vector<std::string> wrap_words(const std::string& text, int width,
                                    const std::function<int(const std::string&)>& measure) {
  std::vector<std::string> lines;
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) {
    std::istringstream words(paragraph);
    std::string word, line;
    while (words >> word) {
      const std::string longer = line.empty() ? word : line + " " + word;
      if (!line.empty() && measure(longer) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

int job_end_notice::open_notices() { return open_count; }

void job_end_notice::raise(const std::string& text, int kind, int seconds, int width, int height) {
  const notice_rect place = notice_place(work_area(), width, height, open_count);
  new job_end_notice(text, kind, seconds, place);
}

job_end_notice::job_end_notice(const std::string& text, int kind, int seconds,
                               const notice_rect& place)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(text),
              wxPoint(place.left, place.bottom - notice_step_px),
              wxSize(place.right - place.left, notice_step_px),
              wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxBORDER_SIMPLE),
      text_(text),
      kind_(kind),
      place_(place),
      motion_(place.bottom, place.bottom - place.top, seconds * 1000) {
  ++open_count;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  background_.set_direction(gradient_direction::right);
  background_.set_colours({notice_blue, notice_blue, white});
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { motion_.dismiss(); });
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
  timer_.Start(notice_tick_ms);
}

job_end_notice::~job_end_notice() {
  timer_.Stop();
  --open_count;
}

void job_end_notice::tick() {
  const int top = motion_.tick();
  if (motion_.done()) {
    timer_.Stop();
    Destroy();
    return;
  }
  // A window has at least a pixel of height; the notice's own text stays as it was painted
  // at full height, so the part that has risen shows its top.
  SetSize(place_.left, top, place_.right - place_.left, std::max(place_.bottom - top, 1));
  // Shown without taking the focus from whatever the user works in.
  if (!IsShown()) ShowWithoutActivating();
  Refresh();
}

void job_end_notice::paint() {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  pixel_image image(size.x, size.y);
  background_.draw(image, 0, 0, size.x, size.y, 0, -1,
                   display_colours{false, wxDisplayDepth()});
  const wxBitmap bitmap = to_bitmap(image);
  if (bitmap.IsOk()) dc.DrawBitmap(bitmap, 0, 0);

  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  dc.SetTextForeground(kind_ == notice_error ? error_text : normal_text);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Laid out for the full height, so the text does not move while the notice rises.
  const int full_height = place_.bottom - place_.top;
  const auto lines = wrap_words(text_, size.x - 8, [&dc](const std::string& line) {
    return dc.GetTextExtent(wxString::FromUTF8(line)).x;
  });
  const int line_height = dc.GetCharHeight();
  const int text_height = line_height * int(lines.size());
  // A text taller than the notice starts at its top.
  int y = std::max((full_height - text_height) / 2, 0);
  for (const std::string& line : lines) {
    const wxString shown = wxString::FromUTF8(line);
    dc.DrawText(shown, (size.x - dc.GetTextExtent(shown).x) / 2, y);
    y += line_height;
  }
}

}  // namespace qr::monitor
