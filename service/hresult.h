#pragma once
// The service names the interface's results unqualified (control/result_codes.h).

#include "control/result_codes.h"

namespace qr::host {

using control::e_accessdenied;
using control::e_fail;
using control::e_invalidarg;
using control::e_notimpl;
using control::error_name;
using control::hresult;
using control::s_ok;

}  // namespace qr::host
