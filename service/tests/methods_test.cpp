// The job, device, disc and schedule methods of QrHost, called with dbus-send on a private
// bus as a client would, with the schedule table checked by an outside reader.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "control/control_records.h"
#include "service/tests/host_fixture.h"

namespace qr::host {
namespace {

class Methods : public Host {};

TEST_F(Methods, JobAndDeviceMethodsGuardWhatTheyTouch) {
  start_host();
  // The e-mail settings come back, never with a password.
  const command_result mail = call("JobGetEmail", bytes(sizeof(_QR_EMAIL_INFO)));
  ASSERT_EQ(mail.status, 0) << mail.output;
  EXPECT_TRUE(refused_with(call("JobGetEmail", bytes(sizeof(_QR_EMAIL_INFO) - 1)), "InvalidArgs"));
  EXPECT_EQ(call("GetDevices", bytes(sizeof(_QR_DEVICES))).status, 0);
  EXPECT_EQ(call("PluginQuery", bytes(sizeof(_QR_PLUGINS))).status, 0);
  EXPECT_EQ(call("Progress", "int32:2").status, 0);
  // A job key that is not eight lower-case hexadecimal digits never reaches the engine.
  for (const char* xml : {"~x/5F3A3300.xml", "~x/../../x.xml", "~x/12"}) {
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::strcpy(info.xmlfile, xml);
    EXPECT_TRUE(refused_with(call("JobStart", record_arg(info)), "InvalidArgs")) << xml;
  }
}

// A run copy that no job script could be is refused at JobStart, with the true reason, and no
// job runs: the service reads every member's scripts. The refused copy goes with the refusal,
// since no job will remove it.
TEST_F(Methods, JobStartRefusesARunCopyThatIsNoJobScript) {
  start_host();
  std::string many = "<?xml version=\"1.0\"?><dataset>";
  for (int i = 0; i <= 1 << 20; ++i) many += "<x/>";
  many += "</dataset>";
  const std::string whole =
      "<?xml version=\"1.0\"?>\r\n<dataset><bkpscript operation=\"backup\" name=\"set\"/>"
      "<writedevice>disk://C:\\set.qk7</writedevice></dataset>\r\n";
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"plain text", "this is no job script\n", "is not an XML document"},
      {"text, then markup", "name=set\n<dataset/>\n", "is not an XML document"},
      {"empty", "", "is not an XML document"},
      {"more than 1048576 nodes", many, "holds more than 1048576 XML nodes"},
      {"a word of 2 MiB",
       "<?xml version=\"1.0\"?><dataset><description>" + std::string(2 << 20, 'w') +
           "</description></dataset>",
       "holds a name, word or run of blanks of more than 1 MiB"},
      {"cut short", whole.substr(0, whole.find("</writedevice>")),
       "ends before its elements are closed"},
  };
  const std::string copy = home_ + "/5f3a3390.xml";
  for (const auto& c : cases) {
    std::ofstream(copy) << c.text;
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::strcpy(info.xmlfile, "~x/5f3a3390.xml");
    const command_result r = call("JobStart", record_arg(info));
    EXPECT_TRUE(refused_with(r, "InvalidArgs")) << c.what << ": " << r.output;
    EXPECT_NE(r.output.find(std::string("The job script ~x/5f3a3390.xml ") + c.says),
              std::string::npos)
        << c.what << ": " << r.output;
    _QR_STATUS status{};
    ASSERT_TRUE(reply_record("GetStatus", status));
    EXPECT_EQ(status.JobInProgress, 0) << c.what;
    EXPECT_NE(::access(copy.c_str(), F_OK), 0) << c.what << ": the refused copy stayed";
  }
  // What another user left under the key is not the caller's copy: it stays.
  if (::geteuid() == 0) {
    std::ofstream(copy) << "this is no job script\n";
    ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
    _QR_JOBINFO info{};
    std::strcpy(info.activity, "backup");
    std::strcpy(info.xmlfile, "~x/5f3a3390.xml");
    EXPECT_TRUE(refused_with(call("JobStart", record_arg(info)), "InvalidArgs"));
    EXPECT_EQ(::access(copy.c_str(), F_OK), 0);
    ::unlink(copy.c_str());
  }
}

TEST_F(Methods, WithoutADriveTheDiscMethodsFailAndNeverFakeSuccess) {
  start_host();
  const command_result count = call("CdGetDriveCount", "");
  ASSERT_EQ(count.status, 0) << count.output;
  EXPECT_NE(count.output.find("int32 0"), std::string::npos) << count.output;
  EXPECT_TRUE(refused_with(call("CdOpenDrive", "int32:0"), "InvalidArgs"));
  EXPECT_TRUE(refused_with(call("CdGetDriveName", "int32:-1"), "InvalidArgs"));
  EXPECT_TRUE(refused_with(call("CdWriteCD", "string:x"), "Error.Failed"));
  EXPECT_TRUE(refused_with(call("CdIsMediaLoaded", ""), "Error.Failed"));
  if (::geteuid() == 0) {
    EXPECT_TRUE(refused_with(call("CdEraseDisc", "", "65534"), "AccessDenied"));
  }
}

// The service with one emulated CD writer mapped as E:, holding a rewritable CD. Q: maps
// the disc library's folder, where it keeps its image cache.
class DiscMethods : public Host {
 protected:
  void SetUp() override {
    Host::SetUp();
    writer_ = drive_.make("writer");
    std::ofstream(writer_ + "/device.ini")
        << "type=mmc\nvendor=QUORLITH\nproduct=CD WRITER\nwrites=cdr,cdrw\nunderrun=buf\n";
    std::ofstream(writer_ + "/medium.txt") << "kind=cdrw\ncapacity=40000\n";
    environment_[2] = "QR_DRIVES=C=" + drive_.path() + ";E=" + drive_.make("mnt") +
                      ",type=cdrom,device=" + writer_ + ";Q=" + QR_BURN_DIR + ";";
  }
  // The int32 or string a call answered with ("" when it failed).
  std::string answer(const std::string& method, const std::string& args = "") {
    const command_result r = call(method, args);
    if (r.status != 0) return "";
    for (const char* kind : {"int32 ", "string \""}) {
      const size_t at = r.output.find(kind);
      if (at == std::string::npos) continue;
      std::string value = r.output.substr(at + std::strlen(kind));
      value = value.substr(0, value.find_first_of("\"\n"));
      return value;
    }
    return "";
  }
  // The bytes of the record a call answered with (empty when it failed).
  std::string record(const std::string& method, size_t size) {
    return reply_bytes(call(method, bytes(size)));
  }
  // The status record's LastWriteStatus (bytes 112..115, little-endian; small values).
  int last_write_status() {
    const std::string status = record("CdGetStatus", sizeof(_QRCD_STATUS));
    return status.size() == sizeof(_QRCD_STATUS) ? status[112] : -1;
  }
  std::string writer_;
};

TEST_F(DiscMethods, DriveTheEmulatedWriterThroughTheBus) {
  start_host();
  ASSERT_EQ(answer("CdGetDriveCount"), "1");
  EXPECT_EQ(answer("CdGetDriveLetter", "int32:0"), "E");
  EXPECT_EQ(answer("CdGetDriveVendor", "int32:0"), "QUORLITH");
  for (const char* drive : {"int32:1", "int32:-1"})
    EXPECT_TRUE(refused_with(call("CdOpenDrive", drive), "InvalidArgs")) << drive;
  ASSERT_EQ(answer("CdOpenDrive", "int32:0"), "1");
  EXPECT_EQ(answer("CdIsMediaLoaded"), "1");
  EXPECT_EQ(answer("CdIsDiscReWritable"), "1");
  EXPECT_EQ(answer("CdIsDiscEmpty"), "1");
  EXPECT_NE(answer("CdGetDiscFreeSpace"), "0");

  std::ofstream(drive_.path() + "/report.txt") << std::string(50000, 'r');
  EXPECT_EQ(answer("CdInsertIsoItem", "'string:\\report.txt' 'string:C:\\report.txt'"), "1");
  // A source the caller cannot open never reaches the disc.
  EXPECT_TRUE(refused_with(call("CdInsertIsoItem", "'string:\\x' 'string:C:\\..\\..\\etc\\shadow'"),
                           "AccessDenied"));
  ASSERT_EQ(answer("CdWriteCD", "string:Quorlith"), "1");
  // The write ends on the library's worker; the status record tells when.
  int status = -1;
  for (int polls = 0; polls < 600 && (status = last_write_status()) != 4 && status != 5; ++polls)
    ::usleep(100000);
  ASSERT_EQ(status, 4);
  const command_result listing = run("isoinfo -i " + writer_ + "/medium.img -f");
  EXPECT_NE(listing.output.find("REPORT.TXT"), std::string::npos) << listing.output;
  EXPECT_EQ(answer("CdIsDiscEmpty"), "0");

  // A full erase, followed as a client follows it: by the record's notice (9, erase complete).
  ASSERT_EQ(answer("CdEraseDiscFull"), "1");
  std::string record_now;
  for (int polls = 0; polls < 600; ++polls, ::usleep(100000)) {
    record_now = record("CdGetStatus", sizeof(_QRCD_STATUS));
    if (record_now.size() == sizeof(_QRCD_STATUS) && record_now[104] == 9) break;
  }
  ASSERT_EQ(record_now.substr(0, record_now.find('\0')), "Erase complete");
  EXPECT_EQ(record_now[112], 0);  // LastWriteStatus: the write before is not the erase's
  EXPECT_EQ(answer("CdIsDiscEmpty"), "1");
  EXPECT_EQ(call("CdEject", "").status, 0);
  EXPECT_EQ(answer("CdIsMediaLoaded"), "0");
  EXPECT_EQ(call("CdLoad", "").status, 0);
  EXPECT_EQ(answer("CdIsMediaLoaded"), "1");
  if (::geteuid() == 0) {
    EXPECT_TRUE(refused_with(call("CdEraseDisc", "", "65534"), "AccessDenied"));
  }
  // The engine's device list names the writer by its letter, vendor and model.
  const std::string devices = record("GetDevices", sizeof(_QR_DEVICES));
  ASSERT_EQ(devices.size(), sizeof(_QR_DEVICES));
  EXPECT_NE(devices.find("E: QUORLITH CD WRITER"), std::string::npos);
}

// Files that changed or went between their insert and the write: the caller who started the
// write reads, once it ended, that the disc lacks items as they were added and the first of
// them with why; trackStatus says an item was left out. A write that names nothing is only
// complete. (Before, the record said "Write complete" and no more, whatever was left out.)
TEST_F(DiscMethods, WhatAWriteLeftOutReachesItsCallerInTheStatus) {
  start_host();
  ASSERT_EQ(answer("CdOpenDrive", "int32:0"), "1");
  const auto insert = [&](const std::string& name) {
    std::ofstream(drive_.path() + "/" + name) << std::string(10000, name[0]);
    return answer("CdInsertIsoItem", "'string:\\" + name + "' 'string:C:\\" + name + "'");
  };
  const auto ended = [&] {
    int status = -1;
    for (int polls = 0; polls < 600 && (status = last_write_status()) != 4 && status != 5;
         ++polls)
      ::usleep(100000);
    return status;
  };
  for (const char* name : {"grown.txt", "gone.txt", "same.txt"}) ASSERT_EQ(insert(name), "1");
  std::ofstream(drive_.path() + "/grown.txt") << std::string(40000, 'G');
  ::unlink((drive_.path() + "/gone.txt").c_str());
  ASSERT_EQ(answer("CdWriteCD", "string:Quorlith"), "1");
  ASSERT_EQ(ended(), 4);
  std::string status = record("CdGetStatus", sizeof(_QRCD_STATUS));
  ASSERT_EQ(status.size(), sizeof(_QRCD_STATUS));
  const std::string text = status.substr(0, status.find('\0'));
  EXPECT_EQ(text.rfind("Write complete; 2 items are not on the disc as added. Track File Error: "
                       "C:\\gone.txt (changed",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.size(), 99u) << text;  // cut to the record's field, the rest in the log
  EXPECT_EQ(status[100], 2);            // trackStatus: an item was left out
  const std::string image = writer_ + "/medium.img";
  EXPECT_EQ(run("bsdtar -xOf " + image + " grown.txt").output, std::string(40000, 'G'));
  EXPECT_EQ(run("isoinfo -R -f -i " + image).output.find("gone"), std::string::npos);

  ASSERT_EQ(answer("CdEraseDisc"), "1");
  answer("CdWaitForErase");
  EXPECT_EQ(call("CdClearIsoImage", "").status, 0);
  ASSERT_EQ(insert("same.txt"), "1");
  ASSERT_EQ(answer("CdWriteCD", "string:Quorlith"), "1");
  ASSERT_EQ(ended(), 4);
  status = record("CdGetStatus", sizeof(_QRCD_STATUS));
  EXPECT_EQ(status.substr(0, status.find('\0')), "Write complete. Please wait...");
}

class Schedules : public Host {
 protected:
  void SetUp() override {
    Host::SetUp();
    std::ofstream(drive_.path() + "/job.xml") << "<dataset/>";
  }
  static _QR_SCH_REC add(int32_t kind, const char* key, const char* name) {
    return new_schedule(kind, key, name, "C:\\job.xml");
  }
};

TEST_F(Schedules, AddsOfEveryKindLandInTheTableWithTheTablesCodes) {
  start_host();
  ASSERT_EQ(sizeof(_QR_SCH_REC), 500u);
  // The interface's kinds and the table's REC_TYPE codes.
  const struct {
    int32_t kind;
    const char* key;
    const char* name;
    int rec_type;
  } cases[] = {{0, "5f3a3300", "once", 4},
               {1, "5f3a3301", "hourly", 2},
               {2, "5f3a3302", "daily", 1},
               {3, "5f3a3303", "weekly", 5},
               {4, "5f3a3304", "monthly", 3}};
  for (const auto& c : cases) {
    const command_result r = call("SchUpdate", record_arg(add(c.kind, c.key, c.name)));
    ASSERT_EQ(r.status, 0) << r.output;
  }
  // A kind outside the five does nothing and leaves RetCode as the client set it.
  const command_result none = call("SchUpdate", record_arg(add(5, "5f3a3305", "none")));
  ASSERT_EQ(none.status, 0) << none.output;
  const std::string rows = schedule_rows();
  for (const auto& c : cases)
    EXPECT_NE(rows.find(std::string(c.name) + "=" + std::to_string(c.rec_type)),
              std::string::npos)
        << c.name << "\n"
        << rows;
  EXPECT_EQ(rows.find("none="), std::string::npos) << rows;
}

TEST_F(Schedules, OnlyPauseReleaseAndRunNowAreStatusRequests) {
  start_host();
  ASSERT_EQ(call("SchUpdate", record_arg(add(2, "5f3a3310", "daily"))).status, 0);
  for (int32_t status : {0, 1, 5, 8, 9, 10}) {
    _QR_SCH_REC rec = add(2, "5f3a3310", "daily");
    rec.action = 3;
    rec.status = status;
    EXPECT_TRUE(refused_with(call("SchUpdate", record_arg(rec)), "InvalidArgs")) << status;
  }
  _QR_SCH_REC pause = add(2, "5f3a3310", "daily");
  pause.action = 3;
  pause.status = 4;
  EXPECT_EQ(call("SchUpdate", record_arg(pause)).status, 0);
  // Starting the scheduler is for administrators.
  if (::geteuid() == 0) {
    EXPECT_TRUE(refused_with(call("SchControl", "int32:0", "65534"), "AccessDenied"));
  }
}

}  // namespace
}  // namespace qr::host
