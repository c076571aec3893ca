#include "platform/xbase/dbf_format.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/xbase/byte_order.h"

namespace qr::xbase::dbf {

void encode_header(const header& h, std::span<uint8_t, header_size> out) {
  std::fill(out.begin(), out.end(), uint8_t(0));
  out[at::version] = h.version;
  out[at::update_date] = h.year;
  out[at::update_date + 1] = h.month;
  out[at::update_date + 2] = h.day;
  store_le32(&out[at::record_count], h.record_count);
  store_le16(&out[at::header_length], h.header_length);
  store_le16(&out[at::record_length], h.record_length);
  out[at::flags] = h.flags;
  out[at::code_page] = h.code_page;
}

header decode_header(std::span<const uint8_t, header_size> in) {
  header h;
  h.version = in[at::version];
  h.year = in[at::update_date];
  h.month = in[at::update_date + 1];
  h.day = in[at::update_date + 2];
  h.record_count = load_le32(&in[at::record_count]);
  h.header_length = load_le16(&in[at::header_length]);
  h.record_length = load_le16(&in[at::record_length]);
  h.flags = in[at::flags];
  h.code_page = in[at::code_page];
  return h;
}

void encode_descriptor(const descriptor& d, std::span<uint8_t, descriptor_size> out) {
  std::fill(out.begin(), out.end(), uint8_t(0));
  std::memcpy(&out[field_at::name], d.name.data(), std::min(d.name.size(), field_name_max));
  out[field_at::type] = uint8_t(d.type);
  store_le32(&out[field_at::offset], d.offset);
  out[field_at::length] = d.length;
  out[field_at::decimals] = d.decimals;
}

descriptor decode_descriptor(std::span<const uint8_t, descriptor_size> in) {
  descriptor d;
  const uint8_t* name = &in[field_at::name];
  size_t n = 0;
  while (n < field_name_max + 1 && name[n] != 0) ++n;
  d.name.assign(reinterpret_cast<const char*>(name), n);
  d.type = char(in[field_at::type]);
  d.offset = load_le32(&in[field_at::offset]);
  d.length = in[field_at::length];
  d.decimals = in[field_at::decimals];
  return d;
}

void today(header& h) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  h.year = uint8_t(std::clamp(local.tm_year, 0, 255));
  h.month = uint8_t(local.tm_mon + 1);
  h.day = uint8_t(local.tm_mday);
}

}  // namespace qr::xbase::dbf
