#include "common/open_browser.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which declares what these use.
#include <objbase.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace trelm {

#ifdef _WIN32

void open_in_browser(const std::filesystem::path& page_file) {
  // The shell may hand the file to a handler that needs COM. No message
  // box on failure: start-up would wait on it before serving the page.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  open.fMask = SEE_MASK_FLAG_NO_UI;
  open.lpVerb = L"open";
  open.lpFile = page_file.c_str();
  open.nShow = SW_SHOWNORMAL;
  ShellExecuteExW(&open);
  if (SUCCEEDED(com)) CoUninitialize();
}

#else

// xdg-open runs without a shell, with the file's path as its one argument. The
// child forks the opener and exits at once, so the opener is adopted by init
// and no zombie is left behind, and start-up never waits for the browser.
void open_in_browser(const std::filesystem::path& page_file) {
  pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      int null_fd = open("/dev/null", O_RDWR);
      if (null_fd >= 0) {
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(null_fd, STDERR_FILENO);
      }
      char program[] = "xdg-open";
      char* argv[] = {program, const_cast<char*>(page_file.c_str()), nullptr};
      execvp(program, argv);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

#endif

}  // namespace trelm
