// Words and figures for the person's report and the brief: money, dates,
// lists of names, and the fallbacks printed where a value is missing; also the
// key lookups both renderers share. Used only inside audit/. Pure functions of
// their arguments, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audit/audit_json.hpp"
#include "common/json_member.hpp"

namespace trelm {

// An en dash: what a table cell shows for a value that is missing.
inline constexpr const char* kDash = "\xE2\x80\x93";

// The amount with two decimals and thousands grouped, behind £, $ or € for
// GBP, USD and EUR, else followed by the currency code when there is one.
// Throws std::out_of_range for an amount that is infinite or not a number.
std::string format_money(double amount, std::string_view currency);

// format_money of a JSON number; "–" for anything else.
std::string money_or_dash(const AuditJson& value, std::string_view currency);

// A YYYY-MM-DD text as "7 Mar 2025"; another text unchanged; a value that is
// not a text reads "the next renewal".
std::string readable_date(const AuditJson& value);

// "a", "a and b", "a, b and c".
std::string join_names(const std::vector<std::string>& names);

// The members of an array or the values of an object (or the value itself),
// texts without quotes and everything else as compact JSON, separated.
std::string join_values(const AuditJson& value, std::string_view separator);

// The number's compact JSON text; "unknown" for anything else.
std::string number_or_unknown(const AuditJson& value);

// An array or object with a member, or any value but null that is neither.
bool non_empty(const AuditJson& value);

// A text value's text; any other kind fails with the library's type error.
std::string text_of(const AuditJson& value);

// The member's text, or "" when the object has no such member.
std::string text_or_empty(const AuditJson& object, const char* key);

// A count or other value as compact JSON.
std::string count_text(const AuditJson& value);

// A right-size item's seats paid ("of") and unused ("unused_seats"), each
// read as a 32-bit count, so a floating count is cut toward zero.
struct SeatCounts {
  std::int64_t paid;
  std::int64_t unused;
};
SeatCounts seat_counts(const AuditJson& item);

// One Markdown table row: "| a | b |" and a line feed.
std::string table_row(const std::vector<std::string>& cells);

// The texts of a list of texts, in order.
std::vector<std::string> texts_of(const AuditJson& list);

}  // namespace trelm
