#pragma once
// Marks the functions and data that QrPlanner exports. The library is built with hidden
// symbols, so that the service host reaches nothing but these.

#define QR_PLANNER_API __attribute__((visibility("default")))
