#pragma once
// Every option a backup or restore job of the desktop program can carry. The program keeps
// two: DefaultOptions (the user's defaults, options_registry.h) and JobOptions (the job being
// edited, job_options_ini.h). Members carry the names of their registry values and option
// file keys, so the two stores and the record read alike.
//
// A default-constructed record holds the defaults of a fresh installation, except the folder
// texts, which take the Windows drive text when they are loaded (options_registry.h).

#include <string>
#include <vector>

namespace qr::desktop {

// The device type codes of the engine's device list, used by the destination types.
enum device_type : int {
  device_removable = 0,
  device_disk = 1,
  device_tape = 2,
  device_changer = 3,
  device_cd = 4,
  device_disk_other = 5,
  device_dvd = 6,
  device_cd_dvd = 7,
};

// Radio button ids kept as option values.
inline constexpr int restore_do_not_overwrite = 1216;
inline constexpr int restore_overwrite_older = 1217;
inline constexpr int restore_overwrite_always = 1218;
inline constexpr int restore_to_original = 1220;
inline constexpr int restore_to_temporary = 1221;
inline constexpr int virus_skip = 1278;
inline constexpr int virus_ignore = 1286;

struct OptionsRecord {
  // Backup
  int Backup_Type = 0;
  std::string Defa_Bck_Dest_Path;
  std::string Defa_Bck_Dest_Path_Disk;
  int Defa_Bck_Dest_Type = device_disk;
  std::string Defa_Bck_Dest_Device = "Disk";
  int Always_Save = 1;
  // Restore
  int Restore_File_Exist = restore_do_not_overwrite;
  int Restore_Place = restore_to_original;
  std::string Restore_Tmp_Loc;
  int Eject_Restore_Media = 1;
  int Restore_Registry = 0;
  int Restore_ACL = 1;
  // Logs
  int Email_Log = 0;
  int Print_Log = 0;
  int Log_Write_Opt = 3;  // 0: no log file is kept, and so no mail is sent
  int Log_Notify_Opt = 3;
  // Filters
  int Excl_Hidden = 0;
  int Excl_System = 0;
  int Excl_Readonly = 0;
  int Excl_Defa_Filter = 1;
  int Incl_Defa_Filter = 0;
  // Each entry is a pattern, "_" and a description; the pattern is the text before the last
  // "_" (file_filters.h).
  std::vector<std::string> Excl_Exts;
  // Security
  int Backup_Encrypt_Files = 0;
  std::string Secret_Key;  // as typed; kept in no registry value
  // Operations
  int Chunk_Size = 500;
  int Eject_Backup_Media = 1;
  int Compress_Files = 1;
  int Backup_Verify = 1;  // selects the activity "backupverify"
  int Backup_ACL = 1;
  int Partial_Bck = 1;
  // Run Before/After Operations: command lines the engine runs around a job
  std::string Bck_Run_Before;
  std::string Bck_Run_After;
  std::string Res_Run_Before;
  std::string Res_Run_After;
  // Virus
  int Virus_Enabled = 0;
  int Virus_Action = virus_skip;
  // Email
  int Email_Backup_Log = 0;
  int Email_Restore_Log = 0;
  // Wizard
  int Start_Wiz_Mode = 1;
  std::string Wiz_Defa_Bck_Dest_Path;
  std::string Wiz_Defa_Bck_Dest_Path_Disk;
  int Wiz_Defa_Bck_Dest_Type = device_disk;
  std::string Wiz_Defa_Bck_Dest_Device = "Disk";
  // Misc
  int Bck_Display_Calc = 0;
  int Rst_Display_Calc = 0;
  int Dr_Bck = 0;  // a disaster-recovery backup; set by option files only
  // Database
  int Run_Cleanup = 0;
  // Every key name the last option file read met, in file order.
  std::vector<std::string> IniKeys;
  // Email
  std::string Email_Send_To;
  std::string Email_Send_CC;
  std::string SMTP_Host;
  std::string Email_Sender_Name;
  std::string Email_Sender;
  int SMTP_Auth = 0;
  std::string Email_User_Nm;
  std::string Email_Passwd;  // a secret value in the registry; digit-coded in option files
  std::string Email_Subject;
  std::string Email_Attachment;
  int Retries = 1;
  int Timeout_Interval = 5;
  // CheckEmailSettings of the record, set by every load.
  bool EmailComplete = false;

  bool operator==(const OptionsRecord&) const = default;
};

// True when the mail settings let a log be sent: at most 5 retries, a timeout of 1 to 30,
// recipient, sender address, sender name and server given, and with authentication a user
// name and a password.
bool CheckEmailSettings(const OptionsRecord& options);

}  // namespace qr::desktop
