// Fixed-width decimal fields in a text, such as the "2024" and "06" of
// "2024-06-30": the readers of dates and times check and read them by
// position before any slower conversion. Pure, safe from any thread; inline
// because they run for every date a statement or a log holds.
#pragma once

#include <cstddef>
#include <string_view>

namespace trelm {

// Whether the `count` bytes from `at` are ASCII digits; the caller has
// checked that they lie inside the text.
inline bool digits_at(std::string_view text, std::size_t at, std::size_t count) {
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// The number those digits write.
inline int number_at(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace trelm
