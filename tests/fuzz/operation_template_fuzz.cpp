// operation_template on any path: one segment out for each segment in (the
// same slashes), and a template is its own template.
#include <algorithm>
#include <cstdint>
#include <string>

#include "logs/operation_template.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path = trelm::fuzzing::as_text(data, size);
  const std::string operation = trelm::operation_template(path);
  FUZZ_CHECK(std::count(operation.begin(), operation.end(), '/') == std::count(path.begin(), path.end(), '/'));
  FUZZ_CHECK(trelm::operation_template(operation) == operation);
  return 0;
}
