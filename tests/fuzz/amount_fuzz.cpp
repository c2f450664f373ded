// read_amount on any text: without a comma it reads exactly what the C
// library's strtod reads; with one, an amount it gives is what strtod reads
// from some start of the text once its commas are taken out, so a
// thousands separator never cuts a figure short or makes one up.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "discover/amount.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

double strtod_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = trelm::fuzzing::as_text(data, size);
  const std::optional<double> amount = trelm::read_amount(text);

  const std::string owned(text.substr(0, text.find('\0')));
  if (owned.find(',') == std::string::npos) {
    char* stop = nullptr;
    const double expected = std::strtod(owned.c_str(), &stop);
    FUZZ_CHECK(amount.has_value() == (stop != owned.c_str()));
    if (amount) FUZZ_CHECK(same(*amount, expected));
    return 0;
  }
  if (!amount) return 0;
  std::string plain;
  bool found = false;
  for (char c : owned) {
    if (c == ',') continue;
    plain += c;
    if (same(strtod_of(plain), *amount)) {
      found = true;
      break;
    }
  }
  FUZZ_CHECK(found);
  return 0;
}
