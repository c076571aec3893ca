// The control interface's method table: the methods clients were built against keep their
// names, signatures and places; the service's later methods follow them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/interface_methods.h"

namespace qr::control {
namespace {

TEST(InterfaceMethods, TheMethodsKeepTheirOrderAndTheNewOnesFollow) {
  // Each entry is the method's name, a blank, the D-Bus signature of its arguments, ">" and the
  // signature of its reply. In these, ay is a byte array, s a string, i and u signed and unsigned
  // 32-bit numbers and h a file descriptor; nothing after the ">" means an empty reply.
  const std::vector<std::string> expected = {
      "Open ay>",           "Close u>",              "GetDevices ay>ay",
      "PluginQuery ay>ay",  "JobStop i>",            "JobGetStatus ay>ay",
      "JobStart ay>ay",     "Progress i>",           "JobSetStatus ay>ay",
      "GetStatus ay>ay",    "CdGetDriveCount >i",    "CdGetDriveVendor i>s",
      "CdGetDriveLetter i>s", "CdOpenDrive i>i",     "CdIsMediaLoaded >i",
      "CdGetDiscFreeSpace >i", "CdIsDiscEmpty >i",   "CdIsDiscReWritable >i",
      "CdEraseDisc >i",     "CdWaitForErase >i",     "CdInsertIsoItem ss>i",
      "CdWriteCD s>i",      "CdClearIsoImage >",     "CdRemoveIsoItem s>i",
      "CdEject >",          "CdLoad >",              "CdGetStatus ay>ay",
      "CdWaitForWrite >",   "JobGetInfo ay>ay",      "SetPriority ay>ay",
      "GetPriority ay>ay",  "CdGetDriveName i>s",    "SendResponse i>",
      "SchUpdate ay>ay",    "SchDisplayQueue ay>ay", "SchGetSettings ay>ay",
      "JobGetEmail ay>ay",  "SchControl i>",         "IsDrCompatible s>i",
      "IsKeyCorrect ss>i",  "CatalogChange ay>ay",   "JobLogDelete ss>i",
      "JobStartWithScript ayh>ay", "CdEraseDiscFull >i",
      "OwnSetsFolder >s",   "SetsToTakeBack s>s"};
  std::vector<std::string> actual;
  // Flattened to text in table order, so that a failed comparison prints readable entries.
  for (const ipc::method_spec& m : control_methods().methods)
    actual.push_back(m.name + " " + m.in + ">" + m.out);
  // The whole lists are compared, so a method that is missing, moved, renamed or added fails here;
  // a new one belongs at the end of both the table and this list.
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace qr::control
