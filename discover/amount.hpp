// Reads the amount of a statement row. Takes the number at the start of the
// text as the C library's strtod does in the "C" locale (so "12.50 USD" is
// 12.5 and "$12.50" or "(12.50)" is no amount), and additionally reads
// thousands separators ("1,234.56" is 1234.56). A number that goes on with a
// comma and a digit in any other shape ("98,76", "1,2345") is no amount:
// reading it up to the comma would give a plainly wrong figure.
// Pure, safe from any thread.
#pragma once

#include <optional>
#include <string_view>

namespace trelm {

std::optional<double> read_amount(std::string_view text);

// The amount of a charge: read_amount's, when it is finite and below 1e15 in
// size. A larger figure is no card charge, and it would swamp or break every
// sum it entered.
std::optional<double> read_charge_amount(std::string_view text);

}  // namespace trelm
