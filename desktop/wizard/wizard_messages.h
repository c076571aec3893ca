#pragma once
// The texts of the wizard's pages that the rest of the program does not show, by the string
// ids the program knows them by, kept exactly. Texts the backup view shares with the wizard
// (83, 323, 360, 419) stay in desktop/app/desktop_texts.h; wizard_message_text finds both.

#include <string>

namespace qr::desktop {

namespace wizard_message {
inline constexpr int disk_row = 61;
inline constexpr int no_devices = 62;
inline constexpr int select_destination = 93;  // a destination of "* (Any disk)"
inline constexpr int no_items = 319;
inline constexpr int no_destination = 320;
inline constexpr int default_job_name = 322;
inline constexpr int name_empty = 364;
inline constexpr int another_name = 365;
inline constexpr int no_script_file = 366;
inline constexpr int my_documents = 473;
inline constexpr int my_computer = 436;
inline constexpr int wizard_suffix = 507;
inline constexpr int disaster_recovery = 799;
}  // namespace wizard_message

// The text of string `id`, from the wizard's table or the program's; "" when neither has it.
std::string wizard_message_text(int id);

}  // namespace qr::desktop
