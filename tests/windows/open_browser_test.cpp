#include "common/open_browser.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "common/utf8_path.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

// Registers, for this process only, a handler of "trelmtest:" addresses that
// writes the address it is given into a file, in place of a browser: the
// shell's "open" of such an address runs it as it would run the browser for
// http. HKEY_CLASSES_ROOT is pointed at a scratch key for as long as the
// object lives.
class FakeBrowser {
 public:
  explicit FakeBrowser(const fs::path& record) {
    std::random_device random;
    scratch_name_ = L"Software\\Trelm Audit Tests\\" + std::to_wstring(random()) + std::to_wstring(random());
    RegCreateKeyExW(HKEY_CURRENT_USER, scratch_name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes_,
                    nullptr);
    wchar_t system_folder[MAX_PATH];
    GetSystemDirectoryW(system_folder, MAX_PATH);
    const std::wstring command =
        L"\"" + std::wstring(system_folder) + L"\\cmd.exe\" /c echo %1>\"" + record.wstring() + L"\"";
    set(L"trelmtest", L"", L"URL:Trelm test");
    set(L"trelmtest", L"URL Protocol", L"");
    set(L"trelmtest\\shell\\open\\command", L"", command);
    overridden_ = RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_) == ERROR_SUCCESS;
  }
  ~FakeBrowser() {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegCloseKey(classes_);
    RegDeleteTreeW(HKEY_CURRENT_USER, scratch_name_.c_str());
  }
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  bool overridden() const { return overridden_; }

 private:
  void set(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
    RegSetKeyValueW(classes_, key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  std::wstring scratch_name_;
  HKEY classes_ = nullptr;
  bool overridden_ = false;
};

// The handler runs on its own; its file is complete once it holds a line end.
std::string wait_for_line(const fs::path& file) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string text;
  while (std::chrono::steady_clock::now() < give_up) {
    text = testing::read_file(file);
    if (text.find('\n') != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return text;
}

TEST(OpenInBrowser, HandsTheWholeAddressToTheShellsOpen) {
  testing::TempDir dir;
  const fs::path record = dir / "opened.txt";
  FakeBrowser browser(record);
  ASSERT_TRUE(browser.overridden());
  const std::string address = "trelmtest://127.0.0.1:49152/#t=0123456789abcdef";
  open_in_browser(address);
  EXPECT_EQ(wait_for_line(record), address + "\r\n");
}

TEST(OpenInBrowser, AnAddressNoOneOpensIsIgnored) {
  testing::TempDir dir;
  FakeBrowser browser(dir / "opened.txt");
  ASSERT_TRUE(browser.overridden());
  open_in_browser("trelmnothing://127.0.0.1:1/");
  open_in_browser("");
  EXPECT_FALSE(fs::exists(dir / "opened.txt"));
}

}  // namespace
}  // namespace trelm
