// IrError: the one exception whose message is shown to the person unchanged
// (a file that cannot be opened or written, a port that cannot be bound, an
// engine's refusal). It carries nothing but its complete UTF-8 message.
#pragma once

#include <stdexcept>
#include <string>

namespace trelm {

class IrError : public std::runtime_error {
 public:
  explicit IrError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace trelm
