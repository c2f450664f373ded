// Sets or unsets an environment variable for the life of the object and puts
// back what was there before. The environment is the process's own: use it
// only from a test's main thread.
#pragma once

#include <optional>
#include <string>

namespace trelm::testing {

class ScopedEnv {
 public:
  // `value` std::nullopt unsets the variable.
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace trelm::testing
