#include "common/stop_cleanup.hpp"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace trelm {
namespace {

using Char = std::filesystem::path::value_type;

constexpr std::size_t kPathChars = 4096;
constexpr int kFiles = 6;
constexpr std::size_t kNameChars = 32;

enum SlotState : int { kFree = 0, kFilling = 1, kInUse = 2 };

}  // namespace

// One registered folder. Slots are made outside the handler, as many as
// folders were ever in use at once, and never freed: a slot that the handler
// reached stays valid however the registrations change meanwhile, and a
// released one is taken again by the next registration.
struct InUseFolder::Slot {
  std::atomic<int> state{kFree};
  Char folder[kPathChars];
  Char files[kFiles][kNameChars];
  int file_count = 0;
  Slot* next = nullptr;  // set once, before the slot is published
};

namespace {

using Slot = InUseFolder::Slot;

// Process-wide because a signal handler can reach nothing else. New slots go
// in front; the handler walks from the head it finds.
std::atomic<Slot*> g_slots{nullptr};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' state");
static_assert(std::atomic<Slot*>::is_always_lock_free, "the handler reads the list of slots");

// A slot of this thread's own to fill: a free one taken over, or a new one
// put in front of the list.
Slot& take_slot() {
  for (Slot* slot = g_slots.load(); slot != nullptr; slot = slot->next) {
    int expected = kFree;
    if (slot->state.compare_exchange_strong(expected, kFilling)) return *slot;
  }
  Slot* made = new Slot;
  made->state.store(kFilling);
  made->next = g_slots.load();
  while (!g_slots.compare_exchange_weak(made->next, made)) {
  }
  return *made;
}

std::size_t length_of(const Char* text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

#ifdef _WIN32
constexpr Char kSeparator = L'\\';
void remove_file(const Char* path) { DeleteFileW(path); }
void remove_folder(const Char* path) { RemoveDirectoryW(path); }
#else
constexpr Char kSeparator = '/';
void remove_file(const Char* path) { ::unlink(path); }
void remove_folder(const Char* path) { ::rmdir(path); }
#endif

// Only calls that are safe in a signal handler: no allocation, no locks.
void remove_in_use() {
  for (Slot* at = g_slots.load(); at != nullptr; at = at->next) {
    Slot& slot = *at;
    if (slot.state.load() != kInUse) continue;
    Char path[kPathChars + kNameChars + 1];
    const std::size_t folder_length = length_of(slot.folder);
    std::memcpy(path, slot.folder, folder_length * sizeof(Char));
    path[folder_length] = kSeparator;
    for (int f = 0; f < slot.file_count; ++f) {
      const std::size_t name_length = length_of(slot.files[f]);
      std::memcpy(path + folder_length + 1, slot.files[f], (name_length + 1) * sizeof(Char));
      remove_file(path);
    }
    remove_folder(slot.folder);
  }
}

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD) {
  remove_in_use();
  return FALSE;  // the default handler then ends the process
}

#else

void on_stop_signal(int number) {
  remove_in_use();
  // Ended as the signal would have ended it, so the exit status still says so.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

#endif

}  // namespace

void remove_in_use_folders_on_stop() {
#ifdef _WIN32
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
#endif
}

InUseFolder::InUseFolder(const std::filesystem::path& folder, std::initializer_list<const char*> files) {
  const std::filesystem::path::string_type& native = folder.native();
  if (native.empty() || native.size() >= kPathChars || files.size() > static_cast<std::size_t>(kFiles)) return;
  for (const char* file : files) {
    if (std::strlen(file) >= kNameChars) return;
  }
  Slot& slot = take_slot();
  std::memcpy(slot.folder, native.c_str(), (native.size() + 1) * sizeof(Char));
  slot.file_count = 0;
  for (const char* file : files) {
    Char* name = slot.files[slot.file_count++];
    std::size_t i = 0;
    for (; file[i] != 0; ++i) name[i] = static_cast<Char>(static_cast<unsigned char>(file[i]));
    name[i] = 0;
  }
  slot.state.store(kInUse);
  slot_ = &slot;
}

InUseFolder::~InUseFolder() {
  if (slot_ != nullptr) slot_->state.store(kFree);
}

}  // namespace trelm
