// The stored statements: the one listing of the data folder's "statements"
// folder, which the state view shows and the audit reads. Only what the
// statement routes could have stored counts: a regular file of the folder's
// own (not a link, a FIFO, a device, a socket or a folder) whose name is
// UTF-8, so that nothing in the folder can block a reader, read a file
// elsewhere or stop the view from being written as JSON. Forget still
// removes whatever else is there. Reads the file system only; safe from any
// thread, though its callers hold app.mutex for what they do with it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trelm {

struct StatementFile {
  std::string name;  // its file name, UTF-8
  std::filesystem::path path;
};
using StatementFiles = std::vector<StatementFile>;

// The statements in `folder`, ordered by their names' bytes as unsigned
// values (every capital letter before every small one). None when the
// folder is missing, is not a folder (a link to one included: the program
// never wrote into it) or cannot be opened. Throws the file-system error
// "cannot list the statements" when the listing breaks off part way, rather
// than show or audit a part of them as if it were all.
StatementFiles list_statement_files(const std::filesystem::path& folder);

// Whether `path` is still a file the listing would keep (a regular file,
// not a link). A listed file that no longer is one was removed or replaced
// by hand since the listing, and its readers pass it over.
bool is_statement_file(const std::filesystem::path& path);

}  // namespace trelm
