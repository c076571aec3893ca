#pragma once
// wxTEST_DIALOG's expectation of the programs' message box (desktop/controls/message_dialog.h),
// as wx/testing.h has one for the toolkit's own: wxExpectModal<message_dialog>(wxID_YES)
// answers the box with that id.

#include <wx/testing.h>

#include "desktop/controls/message_dialog.h"

template <>
class wxExpectModal<qr::desktop::message_dialog>
    : public wxExpectDismissableModal<qr::desktop::message_dialog> {
 public:
  explicit wxExpectModal(int id) : wxExpectDismissableModal<qr::desktop::message_dialog>(id) {}
};
