/*
 * Tests installed_programs against registry contents that each test builds itself. ScratchRegistry
 * creates two keys under a random scratch key of the current user and redirects HKEY_LOCAL_MACHINE
 * and HKEY_CURRENT_USER to them for this process. The uninstall keys a test writes are then the
 * only ones the function sees. The destructor undoes the redirection and deletes the scratch tree.
 * The tests cover the empty case, the order and filtering of names across the four uninstall keys,
 * and each key read on its own.
 */
#include "detect/installed_programs.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

namespace trelm {
namespace {

constexpr const wchar_t* kNative = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const wchar_t* kWow = L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Points HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process at two
// fresh keys of a scratch key, so each test sees only the uninstall keys it
// makes, whatever is installed on the machine; everything goes with the object.
class ScratchRegistry {
 public:
  ScratchRegistry() {
    std::random_device random;
    // Two random numbers make a clash with another run's scratch key unlikely.
    scratch_name_ = L"Software\\Trelm Audit Tests\\" + std::to_wstring(random()) + std::to_wstring(random());
    // Both keys are created under the real HKEY_CURRENT_USER before it is overridden, since
    // afterwards that name would lead into user_.
    machine_ = create(HKEY_CURRENT_USER, scratch_name_ + L"\\machine");
    user_ = create(HKEY_CURRENT_USER, scratch_name_ + L"\\user");
    // The tests' premise holds only when both overrides take, which each test asserts first.
    overridden_ = RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_) == ERROR_SUCCESS &&
                  RegOverridePredefKey(HKEY_CURRENT_USER, user_) == ERROR_SUCCESS;
  }
  ~ScratchRegistry() {
    // The overrides are undone before the delete; otherwise RegDeleteTreeW on HKEY_CURRENT_USER
    // would resolve to user_ and miss the scratch key.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(machine_);
    RegCloseKey(user_);
    RegDeleteTreeW(HKEY_CURRENT_USER, scratch_name_.c_str());
  }
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

  bool overridden() const { return overridden_; }

  // Writes one value under root\key\subkey, creating the keys.
  static void set(HKEY root, const std::wstring& key, const std::wstring& subkey, const wchar_t* value, DWORD type,
                  const void* data, DWORD bytes) {
    HKEY program = create(root, key + L"\\" + subkey);
    // A null value name only creates the subkey and leaves it without values.
    if (value != nullptr) {
      // An ASSERT in this void helper ends only the helper, not the calling test.
      ASSERT_EQ(RegSetValueExW(program, value, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    }
    RegCloseKey(program);
  }

  // The byte count includes the terminating NUL: "Zoom" is 5 wide characters, so 10 bytes.
  static void set_text(HKEY root, const std::wstring& key, const std::wstring& subkey, const wchar_t* value,
                       const std::wstring& text, DWORD type = REG_SZ) {
    set(root, key, subkey, value, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

 private:
  static HKEY create(HKEY root, const std::wstring& name) {
    HKEY key = nullptr;
    RegCreateKeyExW(root, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return key;
  }

  std::wstring scratch_name_;
  HKEY machine_ = nullptr;
  HKEY user_ = nullptr;
  bool overridden_ = false;
};

TEST(InstalledPrograms, NoUninstallKeyAtAllGivesNoNames) {
  ScratchRegistry registry;
  ASSERT_TRUE(registry.overridden());
  // With no uninstall key in either hive, the result is an empty list.
  EXPECT_EQ(installed_programs(), std::vector<std::string>{});
}

TEST(InstalledPrograms, ReadsTheFourKeysInOrderAndKeepsOnlyStringNamesThatFit) {
  ScratchRegistry registry;
  ASSERT_TRUE(registry.overridden());
  const DWORD number = 7;
  // Subkeys are enumerated in name order, so their names fix the expected order.
  struct Program {
    HKEY root;
    const wchar_t* key;
    std::wstring subkey;
    const wchar_t* value;  // nullptr: the subkey has no values
    std::wstring text;
    DWORD type;
  };
  // 255 characters in all, the longest name a registry key can have; it sorts between d and f.
  const std::wstring longest_subkey = L"e" + std::wstring(254, L'k');
  const Program programs[] = {
      {HKEY_LOCAL_MACHINE, kNative, L"a", L"DisplayName", L"Slack", REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"b", L"DisplayName", L"", REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"c", L"Publisher", L"No display name", REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"d", nullptr, L"", REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, longest_subkey, L"DisplayName", L"Longest key name", REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"f", L"DisplayName", L"%TRELM_TEST_FOLDER%\\Expandable", REG_EXPAND_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"f2", L"DisplayName", L"Several names", REG_MULTI_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"g", L"DisplayName", std::wstring(511, L'x'), REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"h", L"DisplayName", std::wstring(512, L'y'), REG_SZ},
      {HKEY_LOCAL_MACHINE, kNative, L"i", L"DisplayName", L"Zoom", REG_SZ},
      {HKEY_LOCAL_MACHINE, kWow, L"a", L"DisplayName", L"Slack", REG_SZ},
      {HKEY_LOCAL_MACHINE, kWow, L"b", L"DisplayName", L"Caf\u00e9 Bu\u0308ro \u65e5\u672c \U0001F600", REG_SZ},
      {HKEY_CURRENT_USER, kNative, L"a", L"DisplayName", L"Notion", REG_SZ},
      {HKEY_CURRENT_USER, kNative, L"b", L"DisplayName", L"Notion", REG_SZ},
  };
  for (const Program& program : programs) {
    ScratchRegistry::set_text(program.root, program.key, program.subkey, program.value, program.text, program.type);
  }
  // A number where the name belongs, and a plain string stored without its terminator.
  ScratchRegistry::set(HKEY_CURRENT_USER, kNative, L"c", L"DisplayName", REG_DWORD, &number, sizeof number);
  // Five wide characters with no NUL, stored with sizeof so the data stops at the last letter; the
  // expected list still gives Figma.
  const wchar_t unterminated[] = {L'F', L'i', L'g', L'm', L'a'};
  ScratchRegistry::set(HKEY_CURRENT_USER, kNative, L"d", L"DisplayName", REG_SZ, unterminated, sizeof unterminated);

  // The plain-string restriction takes an expandable string expanded, as the registry gives it.
  SetEnvironmentVariableW(L"TRELM_TEST_FOLDER", L"Tools");
  // Traced row by row, native HKLM keeps a, the empty name of b, the 255-character key, f
  // expanded, the 511 characters of g, and i. It drops c and d, which lack a string DisplayName,
  // the multi-string f2, and the 512 characters of h. WOW a and b follow, with the duplicate Slack
  // kept. Then come user a, b and the unterminated d, but not the number in c.
  const std::vector<std::string> expected = {
      "Slack",
      "",
      "Longest key name",
      "Tools\\Expandable",
      std::string(511, 'x'),
      "Zoom",
      "Slack",
      "Caf\xC3\xA9 Bu\xCC\x88ro \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
      "Notion",
      "Notion",
      "Figma",
  };
  EXPECT_EQ(installed_programs(), expected);
  // Unset again so the variable does not outlive the test.
  SetEnvironmentVariableW(L"TRELM_TEST_FOLDER", nullptr);
}

TEST(InstalledPrograms, EachKeyIsReadWithoutTheOthers) {
  struct Case {
    HKEY root;
    const wchar_t* key;
  };
  const Case cases[] = {
      {HKEY_LOCAL_MACHINE, kNative},
      {HKEY_LOCAL_MACHINE, kWow},
      {HKEY_CURRENT_USER, kNative},
      {HKEY_CURRENT_USER, kWow},
  };
  int index = 0;
  // Each case gets a fresh scratch registry, so only the one key it writes exists.
  for (const Case& c : cases) {
    ScratchRegistry registry;
    ASSERT_TRUE(registry.overridden());
    ScratchRegistry::set_text(c.root, c.key, L"Only", L"DisplayName", L"Only program");
    // index names the failing case in the message.
    EXPECT_EQ(installed_programs(), std::vector<std::string>{"Only program"}) << "key " << index;
    ++index;
  }
}

}  // namespace
}  // namespace trelm
