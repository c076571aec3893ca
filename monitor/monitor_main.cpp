// qrmonitor: the tray program.
#include "monitor/monitor_app.h"

wxIMPLEMENT_APP(qr::monitor::monitor_app);
