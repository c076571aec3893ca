// A client must learn the result the service failed with from the error it received.

#include <gtest/gtest.h>

#include "control/result_codes.h"

namespace qr::control {
namespace {

TEST(ResultCodes, EveryResultSurvivesTheTripThroughItsError) {
  for (const hresult r : {e_fail, e_notimpl, e_accessdenied, e_invalidarg, hresult(0x80070002)})
    EXPECT_EQ(result_of_error(error_name(r), "whatever the message"),
              r == 0x80070002 ? e_fail : r);
}

TEST(ResultCodes, TheMessagesLeadingResultWinsOverTheErrorName) {
  EXPECT_EQ(result_of_error(error_name(e_fail), "0x80070002: no such file"), 0x80070002u);
  // Not a result: too short, not hexadecimal, or a success code.
  EXPECT_EQ(result_of_error(error_name(e_accessdenied), "0x8007: cut"), e_accessdenied);
  EXPECT_EQ(result_of_error(error_name(e_fail), "0xZZZZZZZZ: odd"), e_fail);
  EXPECT_EQ(result_of_error(error_name(e_fail), "0x00000000: ok?"), e_fail);
  EXPECT_EQ(result_of_error("org.freedesktop.DBus.Error.ServiceUnknown", ""), e_fail);
}

}  // namespace
}  // namespace qr::control
