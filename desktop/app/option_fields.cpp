/*
 * Holds the one table that ties each plain option's name to its registry group, its treatment in
 * option files and the record member that stores it. The members are given as pointers to members,
 * so a store can walk the table and read or write any record without naming a field. Small
 * constexpr helpers build the rows and keep the number and text kinds apart. The table is constant
 * and shared by the walk and the lookup by name.
 */
#include "desktop/app/option_fields.h"

#include <array>

namespace qr::desktop {
namespace {

using R = OptionsRecord;

// A row for an int member. The text pointer stays null, and code that walks the table tells the
// kinds apart by testing which pointer is set.
constexpr option_field number(const char* name, const char* group, int R::*member,
                              ini_use ini = ini_use::read_write) {
  return {name, group, ini, member, nullptr, false};
}

// A row for a string member, the number pointer being null. Unless told otherwise it is read from
// and written to option files and its default is the record's own.
constexpr option_field text(const char* name, const char* group, std::string R::*member,
                            ini_use ini = ini_use::read_write, bool drive = false) {
  return {name, group, ini, nullptr, member, drive};
}

// A text row whose default is not the record's empty text: LoadDefaultOptions puts the Windows
// drive there, or the default sets folder for the backup destinations.
constexpr option_field folder(const char* name, const char* group, std::string R::*member) {
  return text(name, group, member, ini_use::read_write, true);
}

// These texts become registry subkey names below "Settings\", so changing one cuts users off from
// the values already saved under it.
constexpr const char* backup = "Backup";
constexpr const char* restore = "Restore";
constexpr const char* logs = "Logs";
constexpr const char* filters = "Filters";
constexpr const char* security = "Security";
constexpr const char* operations = "Operations";
constexpr const char* commands = "Run Before/After Operations";
constexpr const char* virus = "Virus";
constexpr const char* email = "Email";
constexpr const char* wizard = "Wizard";
constexpr const char* misc = "Misc";
constexpr const char* database = "Database";

// Names are stored in users' registries and option files, so a renamed row no longer finds its old
// value. A null group keeps a field out of the registry: Secret_Key, Dr_Bck, Email_Subject and
// Email_Attachment have one. A field marked ini_use::none, such as Restore_Registry, has a
// registry value but no place in option files. to_array takes the size from the rows, so adding
// one needs no count changed.
const auto fields = std::to_array<option_field>({
    number("Backup_Type", backup, &R::Backup_Type),
    folder("Defa_Bck_Dest_Path", backup, &R::Defa_Bck_Dest_Path),
    folder("Defa_Bck_Dest_Path_Disk", backup, &R::Defa_Bck_Dest_Path_Disk),
    number("Defa_Bck_Dest_Type", backup, &R::Defa_Bck_Dest_Type),
    text("Defa_Bck_Dest_Device", backup, &R::Defa_Bck_Dest_Device, ini_use::none),
    number("Always_Save", backup, &R::Always_Save),
    number("Restore_File_Exist", restore, &R::Restore_File_Exist),
    number("Restore_Place", restore, &R::Restore_Place),
    folder("Restore_Tmp_Loc", restore, &R::Restore_Tmp_Loc),
    number("Eject_Restore_Media", restore, &R::Eject_Restore_Media),
    number("Restore_Registry", restore, &R::Restore_Registry, ini_use::none),
    number("Restore_ACL", restore, &R::Restore_ACL),
    number("Email_Log", logs, &R::Email_Log),
    number("Print_Log", logs, &R::Print_Log),
    number("Log_Write_Opt", logs, &R::Log_Write_Opt),
    number("Log_Notify_Opt", logs, &R::Log_Notify_Opt),
    number("Excl_Hidden", filters, &R::Excl_Hidden),
    number("Excl_System", filters, &R::Excl_System),
    number("Excl_Readonly", filters, &R::Excl_Readonly),
    number("Excl_Defa_Filter", filters, &R::Excl_Defa_Filter),
    number("Incl_Defa_Filter", filters, &R::Incl_Defa_Filter),
    number("Backup_Encrypt_Files", security, &R::Backup_Encrypt_Files),
    text("Secret_Key", nullptr, &R::Secret_Key, ini_use::read_only),
    number("Chunk_Size", operations, &R::Chunk_Size),
    number("Eject_Backup_Media", operations, &R::Eject_Backup_Media),
    number("Compress_Files", operations, &R::Compress_Files),
    number("Backup_Verify", operations, &R::Backup_Verify),
    number("Backup_ACL", operations, &R::Backup_ACL),
    number("Partial_Bck", operations, &R::Partial_Bck),
    text("Bck_Run_Before", commands, &R::Bck_Run_Before),
    text("Bck_Run_After", commands, &R::Bck_Run_After),
    text("Res_Run_Before", commands, &R::Res_Run_Before),
    text("Res_Run_After", commands, &R::Res_Run_After),
    number("Virus_Enabled", virus, &R::Virus_Enabled),
    number("Virus_Action", virus, &R::Virus_Action),
    number("Email_Backup_Log", email, &R::Email_Backup_Log),
    number("Email_Restore_Log", email, &R::Email_Restore_Log),
    number("Start_Wiz_Mode", wizard, &R::Start_Wiz_Mode),
    folder("Wiz_Defa_Bck_Dest_Path", wizard, &R::Wiz_Defa_Bck_Dest_Path),
    folder("Wiz_Defa_Bck_Dest_Path_Disk", wizard, &R::Wiz_Defa_Bck_Dest_Path_Disk),
    number("Wiz_Defa_Bck_Dest_Type", wizard, &R::Wiz_Defa_Bck_Dest_Type),
    text("Wiz_Defa_Bck_Dest_Device", wizard, &R::Wiz_Defa_Bck_Dest_Device, ini_use::none),
    number("Bck_Display_Calc", misc, &R::Bck_Display_Calc),
    number("Rst_Display_Calc", misc, &R::Rst_Display_Calc),
    number("Dr_Bck", nullptr, &R::Dr_Bck),
    number("Run_Cleanup", database, &R::Run_Cleanup),
    text("Email_Send_To", email, &R::Email_Send_To),
    text("Email_Send_CC", email, &R::Email_Send_CC),
    text("SMTP_Host", email, &R::SMTP_Host),
    text("Email_Sender_Name", email, &R::Email_Sender_Name),
    text("Email_Sender", email, &R::Email_Sender),
    number("SMTP_Auth", email, &R::SMTP_Auth),
    text("Email_User_Nm", email, &R::Email_User_Nm),
    text("Email_Subject", nullptr, &R::Email_Subject, ini_use::write_only),
    text("Email_Attachment", nullptr, &R::Email_Attachment, ini_use::write_only),
    number("Retries", email, &R::Retries),
    number("Timeout_Interval", email, &R::Timeout_Interval),
});

}  // namespace

// The span views a table of static duration, so it and the pointers find_option_field returns stay
// valid while the program runs.
std::span<const option_field> option_fields() { return fields; }

// Compares contents, not addresses, row by row. Names kept outside the table, such as "Excl_Exts"
// and "Email_Passwd", give null, so a caller must handle them on its own.
const option_field* find_option_field(std::string_view name) {
  for (const option_field& f : fields)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace qr::desktop
