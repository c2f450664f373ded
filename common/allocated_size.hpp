// How much room a file takes on its disk, as against its length: a sparse
// file (one with holes that read as zeros) claims far more bytes than it
// holds, and copying it writes every one of them. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace trelm {

// The bytes the file at `path` (a link is followed) takes on its disk, when
// the system says; nothing when it cannot be told. On Windows only a file
// marked sparse is told: a file in a compressed folder takes less room by
// design, not by holes.
std::optional<std::uintmax_t> allocated_size(const std::filesystem::path& path);

}  // namespace trelm
