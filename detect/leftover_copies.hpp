// The start-up clean-up of history copies: a scan reads each history file
// from a private copy in the temporary folder, which a run stopped or killed
// during the read leaves behind.
#pragma once

namespace trelm {

// Removes the private-copy folders that an earlier run, stopped or killed
// during a read, left in the temporary folder: only folders of that naming,
// owned by this user, never through a link. Called once at start-up.
void remove_leftover_copies();

}  // namespace trelm
