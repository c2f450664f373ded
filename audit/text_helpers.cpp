/*
 * Formats money, dates and lists for the Markdown renderers, and reads document values with
 * fallbacks for missing ones. format_money prints the magnitude with two decimals, groups its
 * whole digits in threes, and adds the sign and currency last. The other functions each turn one
 * value into a text, a list or a flag.
 */
#include "audit/text_helpers.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace trelm {

namespace {

// Measures with a null buffer first, then writes into a string of that size. Passing size + 1 lets
// the terminating NUL land on the string's own terminator.
std::string fixed_two_decimals(double magnitude) {
  int size = std::snprintf(nullptr, 0, "%.2f", magnitude);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.2f", magnitude);
  return text;
}

// A comma goes before a digit when the digits left, counting that digit, are a multiple of three:
// "1234567" becomes "1,234,567".
std::string group_thousands(const std::string& digits) {
  std::string grouped;
  std::size_t count = digits.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string_view currency_symbol(std::string_view currency) {
  if (currency == "GBP") return "\xC2\xA3";
  if (currency == "USD") return "$";
  if (currency == "EUR") return "\xE2\x82\xAC";
  return "";
}

const char* const month_abbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// The minus goes in front of the symbol: -1234.5 reads "-$1,234.50" in USD and "-1,234.50 CHF" in
// CHF. An infinite or NaN amount prints with no decimal point, which is what the throw catches.
std::string format_money(double amount, std::string_view currency) {
  std::string text = fixed_two_decimals(std::fabs(amount));
  std::size_t point = text.find('.');
  if (point == std::string::npos) throw std::out_of_range("format_money: " + text + " has no decimal point");
  std::string number = group_thousands(text.substr(0, point)) + text.substr(point);

  std::string_view symbol = currency_symbol(currency);
  std::string money;
  if (!symbol.empty()) {
    money.append(symbol).append(number);
  } else {
    money = number;
    if (!currency.empty()) money.append(" ").append(currency);
  }
  return amount < 0 ? "-" + money : money;
}

std::string money_or_dash(const AuditJson& value, std::string_view currency) {
  if (value.is_number()) return format_money(value.get<double>(), currency);
  return kDash;
}

std::string readable_date(const AuditJson& value) {
  if (!value.is_string()) return "the next renewal";
  const std::string& text = value.get_ref<const std::string&>();
  int year = 0;
  int month = 0;
  int day = 0;
  // The month is range-checked before it indexes the abbreviations; the day is not checked.
  // "2025-03-07" reads "7 Mar 2025".
  if (std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day) == 3 && month >= 1 && month <= 12) {
    return std::to_string(day) + " " + month_abbreviations[month - 1] + " " + std::to_string(year);
  }
  return text;
}

std::string join_names(const std::vector<std::string>& names) {
  std::string phrase;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only the last joint is " and ", so two names read "a and b".
    if (i > 0) phrase += (i + 1 == names.size()) ? " and " : ", ";
    phrase += names[i];
  }
  return phrase;
}

std::string join_values(const AuditJson& value, std::string_view separator) {
  std::string joined;
  auto append = [&](const AuditJson& item) {
    // The separator is added only once the text is non-empty, so leading items that print as empty
    // add none.
    if (!joined.empty()) joined.append(separator);
    joined += item.is_string() ? item.get<std::string>() : item.dump();
  };
  if (value.is_array() || value.is_object()) {
    for (const AuditJson& item : value) append(item);
  } else if (!value.is_null()) {
    append(value);
  }
  return joined;
}

std::string number_or_unknown(const AuditJson& value) { return value.is_number() ? value.dump() : "unknown"; }

bool non_empty(const AuditJson& value) {
  // A number 0 or false still counts as non-empty. Only null and empty containers do not.
  if (value.is_array() || value.is_object()) return !value.empty();
  return !value.is_null();
}

std::vector<std::string> texts_of(const AuditJson& list) {
  std::vector<std::string> texts;
  for (const AuditJson& item : list) texts.push_back(item.get<std::string>());
  return texts;
}

std::string text_of(const AuditJson& value) { return value.get<std::string>(); }

std::string text_or_empty(const AuditJson& object, const char* key) { return object.value(key, std::string()); }

std::string count_text(const AuditJson& value) { return value.dump(); }

SeatCounts seat_counts(const AuditJson& item) {
  // A braced list is read left to right: "of" fails before "unused_seats".
  return SeatCounts{member(item, "of").get<std::int32_t>(), member(item, "unused_seats").get<std::int32_t>()};
}

std::string table_row(const std::vector<std::string>& cells) {
  std::string line = "| ";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += " | ";
    line += cells[i];
  }
  return line + " |\n";
}

}  // namespace trelm
