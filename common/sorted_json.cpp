#include "common/sorted_json.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF): what the library writes out without complaint.
bool valid_utf8(const std::string& text) {
  unsigned char high_bits = 0;  // nearly every text is ASCII throughout
  for (char c : text) high_bits |= static_cast<unsigned char>(c);
  if (high_bits < 0x80) return true;
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = at + text.size();
  auto tail = [&](std::size_t count, unsigned char low, unsigned char high) {
    if (static_cast<std::size_t>(end - at) <= count) return false;
    if (at[1] < low || at[1] > high) return false;
    for (std::size_t i = 2; i <= count; ++i) {
      if (at[i] < 0x80 || at[i] > 0xBF) return false;
    }
    at += count + 1;
    return true;
  };
  while (at < end) {
    const unsigned char lead = *at;
    bool ok = true;
    if (lead < 0x80) {
      ++at;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      ok = tail(1, 0x80, 0xBF);
    } else if (lead == 0xE0) {
      ok = tail(2, 0xA0, 0xBF);
    } else if (lead == 0xED) {
      ok = tail(2, 0x80, 0x9F);
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      ok = tail(2, 0x80, 0xBF);
    } else if (lead == 0xF0) {
      ok = tail(3, 0x90, 0xBF);
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      ok = tail(3, 0x80, 0xBF);
    } else if (lead == 0xF4) {
      ok = tail(3, 0x80, 0x8F);
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  return true;
}

// True when the value's text form reads back as a plain copy of it: every
// text valid UTF-8 (else the library refuses to write it), and neither binary
// bytes nor a discarded value, which the library writes in forms of its own.
bool copies_plainly(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::string:
      return valid_utf8(value.get_ref<const std::string&>());
    case ordered_json::value_t::array:
      for (const ordered_json& item : value.get_ref<const ordered_json::array_t&>()) {
        if (!copies_plainly(item)) return false;
      }
      return true;
    case ordered_json::value_t::object:
      for (const auto& [key, member] : value.get_ref<const ordered_json::object_t&>()) {
        if (!valid_utf8(key) || !copies_plainly(member)) return false;
      }
      return true;
    case ordered_json::value_t::binary:
    case ordered_json::value_t::discarded:
      return false;
    default:
      return true;
  }
}

// The value as a reader of its text gives it; its texts are moved, not copied.
json moved(ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::string:
      return json(std::move(value.get_ref<std::string&>()));
    case ordered_json::value_t::array: {
      json out = json::array();
      auto& items = out.get_ref<json::array_t&>();
      items.reserve(value.size());
      for (ordered_json& item : value.get_ref<ordered_json::array_t&>()) items.push_back(moved(item));
      return out;
    }
    case ordered_json::value_t::object: {
      json out = json::object();
      auto& members = out.get_ref<json::object_t&>();
      for (auto& [key, member] : value.get_ref<ordered_json::object_t&>()) members.emplace(key, moved(member));
      return out;
    }
    case ordered_json::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      if (number >= 0) return json(static_cast<std::uint64_t>(number));
      return json(number);
    }
    case ordered_json::value_t::number_float: {
      const double number = value.get<double>();
      return std::isfinite(number) ? json(number) : json(nullptr);
    }
    case ordered_json::value_t::number_unsigned:
      return json(value.get<std::uint64_t>());
    case ordered_json::value_t::boolean:
      return json(value.get<bool>());
    default:
      return json(nullptr);
  }
}

}  // namespace

json name_ordered(ordered_json document) {
  if (!copies_plainly(document)) return json::parse(document.dump());
  return moved(document);
}

}  // namespace trelm
