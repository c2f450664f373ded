// Must not compile: app/ reaches detect/ only through its public headers, and
// the history reader is internal to detect/. tests/layout/CMakeLists.txt
// builds this against trelm_app and expects the include to be refused.
#include "detect/history.hpp"
