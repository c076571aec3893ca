/*
 * Runs one command against an emulated device kept in a folder. emulated_port::execute picks the
 * device from its settings, takes the locks, loads the state, lets frame_answer respond first and
 * passes what remains to the device's handler, then saves the state and turns the answer into an
 * outcome. The count of commands in the state drives the faults set for a given command, so each
 * command that gets past loading has to raise it exactly once. Handlers change the state only in
 * memory and rely on the save at the end.
 */
#include "platform/scsi/emulated_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/scsi/folder_lock.h"
#include "platform/security/thread_identity.h"
#include "platform/scsi/scsi_opcodes.h"

namespace qr::scsi {
namespace {

constexpr size_t inquiry_size = 36;

// "n:KK/AA/QQ": the sense to give at command n, when the counter is there.
std::optional<fixed_sense> injected_sense(const key_values& settings, int64_t count) {
  // All four numbers must parse, or nothing is injected. "5:3/11/0" with sense_repeat=2 fails
  // commands 5 and 6 with key 3 and ASC 11h, and command 7 runs again.
  const std::string text = settings.text("sense_at");
  long long at = 0;
  unsigned key = 0, asc = 0, ascq = 0;
  if (std::sscanf(text.c_str(), "%lld:%x/%x/%x", &at, &key, &asc, &ascq) != 4) return {};
  const int64_t repeat = std::max<int64_t>(1, settings.number("sense_repeat", 1));
  if (count < at || count >= at + repeat) return {};
  return make_sense(uint8_t(key), uint8_t(asc), uint8_t(ascq));
}

void put_text(uint8_t* at, size_t size, const std::string& text) {
  std::memset(at, ' ', size);
  std::memcpy(at, text.data(), std::min(size, text.size()));
}

emulated_answer inquiry(const command& cmd, const emulated_context& ctx, uint8_t type) {
  if (cmd.cdb[1] & 0x01) return invalid_field_in_cdb();  // no vital product data pages
  uint8_t reply[inquiry_size] = {};
  reply[0] = type;
  reply[1] = type == type_tape || type == type_changer ? 0x80 : 0x00;  // removable medium
  reply[2] = 0x02;                                                  // SCSI-2
  reply[3] = 0x02;
  // This length counts the bytes after itself: 36 - 5 = 31.
  reply[4] = inquiry_size - 5;
  put_text(reply + 8, 8, ctx.settings.text("vendor", "QUORLITH"));
  put_text(reply + 16, 16, ctx.settings.text("product", "EMULATED"));
  put_text(reply + 32, 4, ctx.settings.text("revision", "0001"));
  return answer_data(cmd, reply, cmd.cdb[4]);
}

emulated_answer request_sense(const command& cmd, emulated_context& ctx) {
  fixed_sense s{};
  // A first byte of zero is taken as no stored sense. Reading the sense also clears it, so a
  // second request gets "no sense".
  if (!ctx.state.bytes("last_sense", s) || s[0] == 0) s = make_sense(key_no_sense, 0, 0);
  ctx.state.erase("last_sense");
  return answer_data(cmd, s, cmd.cdb[4]);
}

// The frame's part of a command; none when the device itself is to answer.
std::optional<emulated_answer> frame_answer(const command& cmd, emulated_context& ctx,
                                            const emulated_device& device) {
  const uint8_t op = cmd.cdb[0];
  // Counted before anything can answer, so commands that fail here use up a number too.
  const int64_t count = ctx.state.number("commands") + 1;
  ctx.state.set("commands", count);
  if (!ctx.state.has("not_ready_left"))
    ctx.state.set("not_ready_left", ctx.settings.number("not_ready_polls"));

  // The order matters. An injected fault beats even INQUIRY, while INQUIRY and REQUEST SENSE come
  // before the unit attention and the not-ready polls so that they neither fail on them nor use
  // them up.
  if (auto injected = injected_sense(ctx.settings, count)) return emulated_answer::fail(*injected);
  if (op == op_inquiry) return inquiry(cmd, ctx, device.type());
  if (op == op_request_sense) return request_sense(cmd, ctx);
  if (ctx.state.flag("unit_attention")) {
    ctx.state.erase("unit_attention");
    return emulated_answer::fail(make_sense(key_unit_attention, 0x28, 0x00));
  }
  // Only TEST UNIT READY counts down: with 2 left, two of them fail and the third goes on, while
  // other commands fail in between without changing the number.
  if (const int64_t left = ctx.state.number("not_ready_left"); left > 0) {
    if (op == op_test_unit_ready) ctx.state.set("not_ready_left", left - 1);
    return emulated_answer::fail(make_sense(key_not_ready, 0x04, 0x01));
  }
  if (op == op_test_unit_ready) {
    if (auto sense = device.not_ready(ctx)) return emulated_answer::fail(*sense);
    return emulated_answer::good();
  }
  return {};
}

outcome outcome_of(const command& cmd, const emulated_answer& answer) {
  outcome out;
  out.request = answer.check ? request_error : request_complete;
  out.target = answer.check ? target_check_condition : target_good;
  if (answer.check) out.sense = answer.sense;
  // The residual is what the caller asked for but did not get: a 96-byte buffer and a 36-byte
  // reply leave 60. Taking the minimum keeps the unsigned subtraction from wrapping.
  const size_t wanted = cmd.dir == direction::none ? 0 : cmd.length;
  out.residual = int32_t(wanted - std::min(wanted, answer.transferred));
  return out;
}

}  // namespace

emulated_answer illegal_request(uint8_t asc, uint8_t ascq) {
  return emulated_answer::fail(make_sense(key_illegal_request, asc, ascq));
}
emulated_answer invalid_opcode() { return illegal_request(0x20); }
emulated_answer invalid_field_in_cdb() { return illegal_request(0x24); }

emulated_answer answer_data(const command& cmd, std::span<const uint8_t> reply,
                            size_t allocation) {
  // A command without a data-in buffer still succeeds, with zero bytes transferred.
  if (cmd.dir != direction::in || !cmd.data) return emulated_answer::good();
  const size_t n = std::min({reply.size(), allocation, cmd.length});
  std::memcpy(cmd.data, reply.data(), n);
  return emulated_answer::good(n);
}

void arm_after_load(emulated_context& ctx) {
  ctx.state.set("not_ready_left", ctx.settings.number("not_ready_polls"));
  if (ctx.settings.flag("unit_attention_after_load")) ctx.state.set("unit_attention", 1);
}

emulated_port::emulated_port(std::string folder) : folder_(std::move(folder)) {
  // The scope covers the opening of the folder. A refused folder does not stop construction; it
  // makes execute answer "no device" for each command.
  const sec::service_scope as_service;
  dir_ = std::make_unique<device_folder>(folder_);
  if (!dir_->is_open()) std::fprintf(stderr, "%s\n", dir_->refusal().c_str());
}

outcome emulated_port::execute(const command& cmd) {
  outcome out;
  out.request = request_no_device;
  const sec::service_scope as_service;
  if (!dir_->is_open()) return out;
  // Settings change only while the device is set up, so they may be read before its lock:
  // they say whether another device's lock is to be taken first.
  key_values settings;
  settings.load(*dir_, settings_file);
  const auto device = make_emulated_device(settings);
  if (!device) return out;
  const std::string partner = device->partner_folder(cmd, settings);
  std::optional<device_folder> partner_dir;
  // Declared before the device's own lock and after the folder it refers to, because locals are
  // destroyed in reverse: own lock, partner's lock, partner's folder.
  std::optional<folder_lock> partner_lock;
  if (!partner.empty()) {
    partner_dir.emplace(partner);
    partner_lock.emplace(*partner_dir);
  }
  folder_lock lock(*dir_);
  if (!lock.held()) std::fprintf(stderr, "%s\n", lock.failure().c_str());
  emulated_context ctx;
  ctx.folder = folder_;
  ctx.dir = dir_.get();
  if (!lock.held() || !ctx.settings.load(*dir_, settings_file) ||
      !ctx.state.load(*dir_, state_file))
    return out;
  out.request = request_pending;
  // A data-in buffer holds nothing stale from an earlier command.
  if (cmd.dir == direction::in && cmd.data) std::memset(cmd.data, 0, cmd.length);
  // frame_answer is skipped here, so the command is counted by hand and saved. Without that the
  // count would stand still and each later command would time out as well.
  if (ctx.settings.has("timeout_at") &&
      ctx.settings.number("timeout_at") == ctx.state.number("commands") + 1) {
    ctx.state.set("commands", ctx.state.number("commands") + 1);
    ctx.state.save(*dir_, state_file);
    return out;  // still pending
  }
  const auto framed = frame_answer(cmd, ctx, *device);
  const emulated_answer answer = framed ? *framed : device->handle(cmd, ctx);
  // Sense lasts until the next command, as on a device without autosense.
  if (answer.check)
    ctx.state.set_bytes("last_sense", answer.sense);
  else
    ctx.state.erase("last_sense");
  // Saved after good and failed answers alike, since a failed command also changes counters and
  // sense.
  ctx.state.save(*dir_, state_file);
  return outcome_of(cmd, answer);
}

}  // namespace qr::scsi
