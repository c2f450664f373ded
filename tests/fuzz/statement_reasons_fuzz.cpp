// read_statement on any file content, as the page stores it (CSV): a file
// without a charge but with rows always gets a reason, a file whose every
// row is a charge none, one with rows skipped beside charges always one;
// and a reason is plain UTF-8 text that never quotes a letter the file's
// encoding lost (U+FFFD) and ends a sentence.
#include <cstdint>
#include <string>

#include "common/utf8_path.hpp"
#include "discover/statement_charges.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = trelm::fuzzing::scratch_folder() / "statement.csv";
  trelm::fuzzing::write_bytes(file, trelm::fuzzing::as_text(data, size));
  const trelm::StatementReading reading = trelm::read_statement(file);
  FUZZ_CHECK(reading.charges <= reading.rows);
  FUZZ_CHECK(reading.negative + reading.positive <= reading.charges);
  if (reading.rows > reading.charges) FUZZ_CHECK(!reading.why.empty());
  if (reading.rows == reading.charges && reading.charges > 0) FUZZ_CHECK(reading.why.empty());
  const std::string& why = reading.why;
  FUZZ_CHECK(trelm::is_utf8(why));
  FUZZ_CHECK(why.find("\xEF\xBF\xBD") == std::string::npos);
  FUZZ_CHECK(why.find('\0') == std::string::npos);
  FUZZ_CHECK(why.empty() || why.back() == '.');
  return 0;
}
