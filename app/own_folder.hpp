// The folders of the data folder that the program writes into ("statements"
// and "reports") hold only what it wrote. One that is a link to a folder
// elsewhere is never written through: forget removes the link and not what
// it names, so a file written there would stay after the person asked for
// everything to go. Safe from any thread; the callers hold app.mutex for the
// writes that follow.
#pragma once

#include <filesystem>

namespace trelm {

// Whether `folder` is a link (to a folder, to anything else, or to nothing).
bool is_link(const std::filesystem::path& folder);

// Whether `folder` is a folder itself, not a link to one: only in such a
// folder are the files of the program's names its own. Who owns it is not
// asked (common/file_owner.hpp does).
bool is_real_folder(const std::filesystem::path& folder);

// Creates `folder` and every missing folder above it. Throws IrError
// "<folder>: this folder is a link to somewhere else, and Trelm writes only
// into a folder of its own, so nothing was written" when it is a link, and
// the file-system error when a folder cannot be made.
void make_own_folder(const std::filesystem::path& folder);

}  // namespace trelm
