#include "platform/scsi/emulated_changer.h"
#include "platform/scsi/emulated_device.h"
#include "platform/scsi/emulated_tape.h"

namespace qr::scsi {
namespace {

// A device that answers only what the frame answers: INQUIRY, TEST UNIT READY and REQUEST
// SENSE, with the frame's faults. Enough to try a bus and its locking.
class emulated_processor : public emulated_device {
 public:
  uint8_t type() const override { return type_processor; }
  emulated_answer handle(const command&, emulated_context&) override { return invalid_opcode(); }
};

}  // namespace

std::unique_ptr<emulated_device> make_emulated_device(const key_values& settings) {
  const std::string type = settings.text("type");
  if (type == "tape") return std::make_unique<emulated_tape>();
  if (type == "changer") return std::make_unique<emulated_changer>();
  if (type == "processor") return std::make_unique<emulated_processor>();
  return nullptr;
}

}  // namespace qr::scsi
