// A table from distinct texts to small values, for the lookup that every row
// of a statement makes by its merchant text: hundreds of thousands of rows
// over tens of thousands of texts, in no order. A node-based map spends most
// of that time waiting on memory (a bucket, a node, the key's own buffer),
// so this one keeps a flat array of slots and, for each text, one
// cache-line-sized entry holding the value and the text's first bytes; only
// a longer text spills its tail into a shared buffer. One table per
// discovery call; not for sharing between threads.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

template <class Value>
class TextTable {
 public:
  // The value of `text`, made by `make()` and kept the first time the text
  // is seen. The reference is valid until the next call.
  template <class Make>
  Value& find_or_add(std::string_view text, Make&& make) {
    if ((entries_.size() + 1) * 2 > slots_.size()) grow();
    const std::uint64_t hash = hash_of(text);
    const std::uint32_t tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.entry == 0) {
        entries_.push_back(entry_of(text, make()));
        slot = Slot{tag, static_cast<std::uint32_t>(entries_.size())};
        return entries_.back().value;
      }
      if (slot.tag == tag && holds(entries_[slot.entry - 1], text)) return entries_[slot.entry - 1].value;
    }
  }

  // Calls visit(text, value) for every text, in the order they were added.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Entry& entry : entries_) visit(text_of(entry), entry.value);
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;    // the hash's upper half
    std::uint32_t entry = 0;  // its position in entries_ plus one; 0 for a free slot
  };
  static constexpr std::size_t kLine = 64;
  static constexpr std::size_t kHead = kLine - sizeof(Value) - 2 * sizeof(std::size_t);
  static_assert(sizeof(Value) <= kLine / 4, "a value must leave room for the text's first bytes");

  struct alignas(kLine) Entry {
    Value value;
    std::size_t length = 0;
    std::size_t tail = 0;  // where the bytes after the head begin in tails_
    char head[kHead];
  };

  static std::uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

  Entry entry_of(std::string_view text, Value value) {
    Entry entry{};
    entry.value = std::move(value);
    entry.length = text.size();
    const std::size_t head = text.size() < kHead ? text.size() : kHead;
    std::memcpy(entry.head, text.data(), head);
    if (text.size() > kHead) {
      entry.tail = tails_.size();
      tails_.append(text.substr(kHead));
    }
    return entry;
  }

  bool holds(const Entry& entry, std::string_view text) const {
    if (entry.length != text.size()) return false;
    if (text.size() <= kHead) return std::memcmp(entry.head, text.data(), text.size()) == 0;
    return std::memcmp(entry.head, text.data(), kHead) == 0 &&
           std::memcmp(tails_.data() + entry.tail, text.data() + kHead, text.size() - kHead) == 0;
  }

  std::string text_of(const Entry& entry) const {
    std::string text(entry.head, entry.length < kHead ? entry.length : kHead);
    if (entry.length > kHead) text.append(tails_, entry.tail, entry.length - kHead);
    return text;
  }

  void grow() {
    std::vector<Slot> slots(slots_.empty() ? 1024 : slots_.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::uint64_t hash = hash_of(text_of(entries_[i]));
      std::size_t at = static_cast<std::size_t>(hash) & mask;
      while (slots[at].entry != 0) at = (at + 1) & mask;
      slots[at] = Slot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(i + 1)};
    }
    slots_ = std::move(slots);
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::string tails_;
};

}  // namespace trelm
