/*
 * Sets or unsets a variable on construction. On destruction it restores the value saved
 * beforehand, or unsets the variable when it had none.
 */
#include "tests/support/scoped_env.hpp"

#include <stdlib.h>

namespace trelm::testing {
namespace {

void set_variable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The value is copied now, because the pointer from getenv may not survive the change that
  // follows.
  if (const char* old = ::getenv(name_.c_str())) saved_ = old;
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, saved_); }

}  // namespace trelm::testing
