// The hosts of one egress log: a JSON document walked for host texts, or,
// when the file is not one JSON document, one host per line. Pure apart from
// reading the file; safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trelm {

// Hosts as written, in the order found. Throws IrError "<path>: cannot open".
std::vector<std::string> egress_hosts(const std::filesystem::path& path);

}  // namespace trelm
