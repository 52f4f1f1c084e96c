// The handle table: windows by their 32-bit handle.
#include <cstdlib>
#include <new>

#include "core/window.h"

namespace winsys::core {
namespace {

// 64 Ki slots, as many as the real system's handles tell apart; calloc hands out untouched
// zero pages, so a program with a few windows makes one or two of them resident.
constexpr size_t kFirstSlots = size_t{1} << 16;

template <typename T>
T* Zeroed(size_t n) {
  void* p = std::calloc(n, sizeof(T));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

HandleTable::HandleTable() : slots_(Zeroed<Entry>(kFirstSlots)), mask_(kFirstSlots - 1) {}

HandleTable::~HandleTable() {
  ForEach([](Window* w) { delete w; });
  std::free(slots_);
}

HandleTable::Entry* HandleTable::FindSpilled(uint32_t handle) const {
  auto it = spilled_.find(handle);
  return it == spilled_.end() ? nullptr : &it->second;
}

void HandleTable::SetLinks(const Window* w) {
  Entry* e = const_cast<Entry*>(EntryOf(HandleToULong(w->hwnd)));
  e->below = w->below ? HandleToULong(w->below->hwnd) : 0;
  Window* first = w->children.front();
  e->first_child = first ? HandleToULong(first->hwnd) : 0;
}

void HandleTable::Insert(uint32_t handle, Window* w) {
  if ((count_ + 1) * 2 > mask_ + 1) Grow();
  Entry& e = slots_[handle & mask_];
  if (e.window) {
    spilled_.emplace(handle, Entry{w, handle});
  } else {
    e = Entry{w, handle};
  }
  ++count_;
}

void HandleTable::Erase(uint32_t handle) {
  Entry& e = slots_[handle & mask_];
  if (e.window && e.handle == handle) {
    e = Entry{};  // a spilled window that belongs here moves in when the table grows
  } else {
    spilled_.erase(handle);
  }
  --count_;
}

// Numbers that differ in their low n bits differ in their low n + 1 bits too: the windows in the
// table keep their slots apart in the larger one. A spilled window moves in where it now can.
void HandleTable::Grow() {
  const size_t slots = (mask_ + 1) * 2;
  Entry* grown = Zeroed<Entry>(slots);
  for (size_t i = 0; i <= mask_; ++i) {
    if (slots_[i].window) grown[slots_[i].handle & (slots - 1)] = slots_[i];
  }
  std::free(slots_);
  slots_ = grown;
  mask_ = slots - 1;
  for (auto it = spilled_.begin(); it != spilled_.end();) {
    Entry& e = slots_[it->first & mask_];
    if (e.window) {
      ++it;
      continue;
    }
    e = it->second;
    it = spilled_.erase(it);
  }
}

}  // namespace winsys::core
