#include "common/stop_cleanup.hpp"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

namespace trelm {
namespace {

using Char = std::filesystem::path::value_type;

constexpr std::size_t kPathChars = 4096;
constexpr int kFiles = 6;
constexpr std::size_t kNameChars = 32;

// kFilling: taken, its record being written; kMaking: taken for a folder
// its thread is about to make; kInUse: the folder is registered.
enum SlotState : int { kFree = 0, kFilling = 1, kMaking = 2, kInUse = 3 };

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
  // Its thread makes and fills the folder: a stop waits for it to let go.
  std::atomic<bool> awaited{false};
  Slot* next = nullptr;  // set once, before the slot is published
};

namespace {

using Slot = InUseFolder::Slot;

// Process-wide because a signal handler can reach nothing else. New slots go
// in front; the handler walks from the head it finds.
std::atomic<Slot*> g_slots{nullptr};
std::atomic<bool> g_stopping{false};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' state");
static_assert(std::atomic<Slot*>::is_always_lock_free, "the handler reads the list of slots");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler marks the stop");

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

// Copies the names into the slot, which this thread has taken.
void write_files(Slot& slot, std::initializer_list<const char*> files) {
  slot.file_count = 0;
  for (const char* file : files) {
    Char* name = slot.files[slot.file_count++];
    std::size_t i = 0;
    for (; file[i] != 0; ++i) name[i] = static_cast<Char>(static_cast<unsigned char>(file[i]));
    name[i] = 0;
  }
}

bool fits(std::initializer_list<const char*> files) {
  if (files.size() > static_cast<std::size_t>(kFiles)) return false;
  for (const char* file : files) {
    if (std::strlen(file) >= kNameChars) return false;
  }
  return true;
}

#ifdef _WIN32
constexpr Char kSeparator = L'\\';
void remove_file(const Char* path) { DeleteFileW(path); }
void remove_folder(const Char* path) { RemoveDirectoryW(path); }
long long milliseconds_now() { return static_cast<long long>(GetTickCount64()); }
void pause_a_millisecond() { Sleep(1); }
#else
constexpr Char kSeparator = '/';
void remove_file(const Char* path) { ::unlink(path); }
void remove_folder(const Char* path) { ::rmdir(path); }
long long milliseconds_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
void pause_a_millisecond() {
  struct timespec pause {
    0, 1000000
  };
  ::nanosleep(&pause, nullptr);
}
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

// Whether a thread is still making or filling a folder, or registering one.
bool any_awaited() {
  for (Slot* at = g_slots.load(); at != nullptr; at = at->next) {
    const int state = at->state.load();
    if (state == kFilling || state == kMaking || (state == kInUse && at->awaited.load())) return true;
  }
  return false;
}

// The stop: marked first, so that no thread makes a folder from here on
// (each checks after taking its place, which this walk then sees), then the
// folders in use are removed again and again while threads finish the ones
// they make or fill, until none is left or the wait is over. The thread this
// runs on may be one of them; its folder goes when the wait is over.
void stop_and_remove() {
  g_stopping.store(true);
  const long long give_up = milliseconds_now() + kStopWaitMilliseconds;
  for (;;) {
    remove_in_use();
    if (!any_awaited() || milliseconds_now() >= give_up) break;
    pause_a_millisecond();
  }
}

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD) {
  stop_and_remove();
  return FALSE;  // the default handler then ends the process
}

#else

void on_stop_signal(int number) {
  stop_and_remove();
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

bool stop_has_begun() { return g_stopping.load(); }

InUseFolder::InUseFolder(const std::filesystem::path& folder, std::initializer_list<const char*> files) {
  const std::filesystem::path::string_type& native = folder.native();
  if (native.empty() || native.size() >= kPathChars || !fits(files)) return;
  Slot& slot = take_slot();
  slot.awaited.store(false);
  std::memcpy(slot.folder, native.c_str(), (native.size() + 1) * sizeof(Char));
  write_files(slot, files);
  slot.state.store(kInUse);
  slot_ = &slot;
}

InUseFolder::InUseFolder(std::initializer_list<const char*> files) {
  if (!fits(files)) return;
  Slot& slot = take_slot();
  slot.awaited.store(true);
  write_files(slot, files);
  slot.state.store(kMaking);
  slot_ = &slot;
  // Only now, with the place visible to a stop: a stop that began before
  // this finds the place taken and waits, or this sees that it began.
  may_make_ = !g_stopping.load();
}

void InUseFolder::hold(const std::filesystem::path& folder) {
  const std::filesystem::path::string_type& native = folder.native();
  // Too long a path stays unregistered: this thread still removes it.
  if (slot_ == nullptr || native.empty() || native.size() >= kPathChars) return;
  std::memcpy(slot_->folder, native.c_str(), (native.size() + 1) * sizeof(Char));
  slot_->state.store(kInUse);
}

InUseFolder::~InUseFolder() {
  if (slot_ != nullptr) slot_->state.store(kFree);
}

}  // namespace trelm
