// The three date and time readers on any text. parse_day and the audit's
// date_to_day read the same pattern with the same arithmetic, so wherever
// parse_day finds a day, date_to_day finds that day too; a day parse_day
// finds from 1970 on comes back from format_day as text it reads again;
// parse_time gives -1 or a finite time that format_time can write.
#include <cmath>
#include <cstdint>
#include <string>

#include "audit/audit.hpp"
#include "discover/days.hpp"
#include "logs/log_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = trelm::fuzzing::as_text(data, size);

  const std::int32_t day = trelm::parse_day(text);
  const int audit_day = trelm::date_to_day(std::string(text));
  if (day != trelm::kNoDay) FUZZ_CHECK(audit_day == day);
  if (day >= 0) FUZZ_CHECK(trelm::parse_day(trelm::format_day(day)) == day);

  const double time = trelm::parse_time(text);
  FUZZ_CHECK(time == -1 || std::isfinite(time));
  const std::string written = trelm::format_time(time);
  FUZZ_CHECK(!written.empty() && written.back() == 'Z');
  if (time >= 0 && time < 253402300800.0) {  // before the year 10000: the text reads back
    FUZZ_CHECK(std::fabs(trelm::parse_time(written) - time) <= 0.0005 + std::fabs(time) * 1e-15);
  }
  return 0;
}
