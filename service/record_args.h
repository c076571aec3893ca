#pragma once
// Arguments and results of the control interface's methods: records travel as byte arrays of
// exactly their size, and every fixed text field is read with its bound.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "platform/ipc/bus_server.h"
#include "service/hresult.h"

namespace qr::host {

// The answer of a failed call.
ipc::bus_reply failure(hresult result, const std::string& what);

// A record argument: exactly its size, or nothing.
template <class Record>
bool read_record(const ipc::bus_value& value, Record& record) {
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&value);
  if (!bytes || bytes->size() != sizeof(Record)) return false;
  std::memcpy(&record, bytes->data(), sizeof(Record));
  return true;
}

// The first argument as a record; false when there is none of the right size.
template <class Record>
bool first_record(const ipc::bus_call& call, Record& record) {
  return !call.args.empty() && read_record(call.args[0], record);
}

template <class Record>
ipc::bus_value record_value(const Record& record) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(p, p + sizeof(Record));
}

// The reply carrying one record.
template <class Record>
ipc::bus_reply record_reply(const Record& record) {
  return {{record_value(record)}, {}};
}

template <class Record>
ipc::bus_reply wrong_size(const std::string& member) {
  return failure(e_invalidarg, member + " takes a record of exactly " +
                                   std::to_string(sizeof(Record)) + " bytes.");
}

// A fixed text field of a record, up to its first zero or its end.
template <size_t N>
std::string field_text(const char (&field)[N]) {
  return std::string(field, ::strnlen(field, N));
}

// Puts a text into a fixed field, cut to fit and always terminated.
template <size_t N>
void put_text(char (&field)[N], const std::string& text) {
  const size_t n = std::min(N - 1, text.size());
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// Copies a fixed text field into another, cut to fit and always terminated.
template <size_t N, size_t M>
void copy_field(char (&to)[N], const char (&from)[M]) {
  const size_t n = std::min(N - 1, ::strnlen(from, M));
  std::memcpy(to, from, n);
  std::memset(to + n, 0, N - n);
}

// The argument at `index` of the kind the method's signature gives.
template <class Value>
const Value& arg(const ipc::bus_call& call, size_t index) {
  return std::get<Value>(call.args.at(index));
}

}  // namespace qr::host
