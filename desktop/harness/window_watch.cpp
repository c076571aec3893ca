/*
 * Records the title of each window mapped directly under the root of the default screen, and lets
 * a test wait for one that matches. The constructor selects the root's events and starts a thread;
 * from then until the join in the destructor only that thread talks to the X server. It appends
 * titles to a list shared under the lock and wakes waiting callers. Titles are never removed, so a
 * window that has since closed still matches.
 */
#include "desktop/harness/window_watch.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace qr::gui_test {

struct window_watch::connection {
  xcb_connection_t* c = nullptr;
  xcb_atom_t net_wm_name = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;
};

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return found;
}

// The text of a window's property, "" when the window or the property is gone.
std::string property_text(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type) {
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, type, 0, 1024), nullptr);
  // Stays empty when the reply is null or the property is not made of 8-bit units.
  std::string text;
  if (reply && reply->format == 8)
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                size_t(xcb_get_property_value_length(reply)));
  std::free(reply);
  return text;
}

}  // namespace

window_watch::window_watch() : x_(new connection) {
  int screen_number = 0;
  x_->c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(x_->c)) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x_->c));
  for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
  if (!screens.rem) return;
  x_->net_wm_name = atom(x_->c, "_NET_WM_NAME");
  x_->utf8_string = atom(x_->c, "UTF8_STRING");
  const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The checked request waits for the server's verdict, so windows mapped after the constructor
  // returns are reported.
  xcb_generic_error_t* error = xcb_request_check(
      x_->c, xcb_change_window_attributes_checked(x_->c, screens.data->root, XCB_CW_EVENT_MASK,
                                                  &events));
  if (error) {
    std::free(error);
    return;
  }
  watching_ = true;
  thread_ = std::thread([this] { run(); });
}

window_watch::~window_watch() {
  {
    const std::lock_guard hold(lock_);
    stop_ = true;
  }
  // The thread looks at the stop flag between events and sleeps at most 100 ms, so the join is
  // short; it must come before the disconnect, as the thread uses the connection.
  if (thread_.joinable()) thread_.join();
  if (x_->c) xcb_disconnect(x_->c);
  delete x_;
}

bool window_watch::seen(const std::string& title, std::chrono::milliseconds patience) {
  const std::regex pattern(title);
  std::unique_lock hold(lock_);
  // The titles already noted are tested before any waiting, and a match on part of a title is
  // enough.
  return changed_.wait_for(hold, patience, [&] {
    for (const std::string& t : titles_)
      if (std::regex_search(t, pattern)) return true;
    return false;
  });
}

void window_watch::note_title(unsigned window) {
  std::string title = property_text(x_->c, window, x_->net_wm_name, x_->utf8_string);
  if (title.empty()) title = property_text(x_->c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
  if (title.empty()) return;
  {
    const std::lock_guard hold(lock_);
    titles_.push_back(title);
  }
  changed_.notify_all();
}

void window_watch::run() {
  pollfd p{xcb_get_file_descriptor(x_->c), POLLIN, 0};
  while (true) {
    {
      const std::lock_guard hold(lock_);
      if (stop_) return;
    }
    // Xcb may have queued events while reading a reply, which the socket would no longer show as
    // readable, so its queue is emptied before polling.
    xcb_generic_event_t* event = xcb_poll_for_event(x_->c);
    if (!event) {
      if (xcb_connection_has_error(x_->c)) return;
      ::poll(&p, 1, 100);
      continue;
    }
    // The top bit only marks events sent by another client.
    switch (event->response_type & 0x7f) {
      case XCB_MAP_NOTIFY: {
        // A title set after the window shows comes as a change of its property.
        const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Selected before the title is read, so a change between the two is still reported. If the
        // window is already gone, the error arrives as an event of type 0 and is dropped by the
        // default case.
        xcb_change_window_attributes(x_->c, window, XCB_CW_EVENT_MASK, &events);
        note_title(window);
        break;
      }
      case XCB_PROPERTY_NOTIFY: {
        const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (change->atom == x_->net_wm_name || change->atom == XCB_ATOM_WM_NAME)
          note_title(change->window);
        break;
      }
      default:
        break;
    }
    std::free(event);
  }
}

}  // namespace qr::gui_test
