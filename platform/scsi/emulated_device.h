#pragma once
// The frame every emulated device stands in: a folder that holds its settings
// ("device.ini"), its state ("state.txt"), its media and its lock, and the commands and
// injected faults that are the same for every kind of device.
//
// Settings every device understands:
//   type=tape|changer|mmc|processor      which device answers (the factory's choice)
//   vendor=, product=, revision=        the INQUIRY texts (8, 16 and 4 characters)
//   not_ready_polls=n                   the first n TEST UNIT READY (and every command in
//                                       between) answer "becoming ready"; again after a load
//   sense_at=n:KK/AA/QQ                 the n-th command (counted from 1 over the device's
//                                       life) fails with sense key KK, ASC AA and ASCQ QQ
//                                       (hexadecimal) instead of running
//   sense_repeat=k                      ... and so do the k-1 commands after it
//   timeout_at=n                        the n-th command never completes (the request is
//                                       left pending, as after a time-out)
//   unit_attention_after_load=1         the first command after a load answers unit
//                                       attention (ASC 28h, "medium may have changed")
// State kept by the frame: "commands" (the count of commands seen), "not_ready_left",
// "unit_attention", "last_sense" (what REQUEST SENSE returns).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/scsi/device_folder.h"
#include "platform/scsi/fixed_sense.h"
#include "platform/scsi/key_values.h"
#include "platform/scsi/scsi_port.h"

namespace qr::scsi {

inline constexpr char settings_file[] = "device.ini";
inline constexpr char state_file[] = "state.txt";

// What one command sees of its device: the folder (its path, which names the device to
// others, and its opened descriptor, through which every file of it is reached), the settings
// and the state to change.
struct emulated_context {
  std::string folder;
  const device_folder* dir = nullptr;
  key_values settings;
  key_values state;
};

// A handler's answer: good with `transferred` bytes, or a check condition with its sense.
struct emulated_answer {
  bool check = false;
  fixed_sense sense{};
  size_t transferred = 0;

  static emulated_answer good(size_t transferred = 0) { return {false, {}, transferred}; }
  static emulated_answer fail(const fixed_sense& sense, size_t transferred = 0) {
    return {true, sense, transferred};
  }
};

// Frequently given answers.
emulated_answer illegal_request(uint8_t asc, uint8_t ascq = 0);
emulated_answer invalid_opcode();
emulated_answer invalid_field_in_cdb();
// Copies `reply` into the command's buffer, at most the allocation length and the buffer
// length, and answers good with the bytes copied.
emulated_answer answer_data(const command& cmd, std::span<const uint8_t> reply,
                            size_t allocation);

// Marks the device just loaded: re-arms the not-ready polls and the unit attention the
// settings ask for. Also used by a changer putting a medium into a drive.
void arm_after_load(emulated_context& ctx);

class emulated_device {
 public:
  virtual ~emulated_device() = default;
  virtual uint8_t type() const = 0;
  // The not-ready sense when the device cannot take medium commands now (no medium...).
  virtual std::optional<fixed_sense> not_ready(const emulated_context&) const { return {}; }
  // Every command but INQUIRY, TEST UNIT READY and REQUEST SENSE.
  virtual emulated_answer handle(const command& cmd, emulated_context& ctx) = 0;
  // The folder of another device whose lock the command needs besides this device's own;
  // that lock is taken first (a changer's before its drive's). Empty for none.
  virtual std::string partner_folder(const command&, const key_values&) const { return {}; }
};

// The device that answers from `folder`, by its "type" setting; none for an unknown type.
std::unique_ptr<emulated_device> make_emulated_device(const key_values& settings);

// The transport's port to an emulated device: one command at a time under the folder's lock,
// its settings and state read before and written after each command. The service opens the
// device (the folder, when the port is made) and runs its commands with its own rights,
// whoever's job sends them: a member's job uses a device only root may open, and the device's
// files are written by the service alone. A folder that is not root's or that others may
// write is not used (the refusal goes to the standard error, naming it).
class emulated_port : public scsi_port {
 public:
  explicit emulated_port(std::string folder);
  outcome execute(const command& cmd) override;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::unique_ptr<device_folder> dir_;
};

}  // namespace qr::scsi
