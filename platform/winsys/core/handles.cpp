// The handle table: windows by their 32-bit handle; and the pool their records live in.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

#include "core/window.h"

// A record in the pool is memory the allocator never sees freed: the memory checkers are told
// themselves, so that reading a freed record stays an error they report.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define WINSYS_RECORD_FREED(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define WINSYS_RECORD_TAKEN(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define WINSYS_RECORD_FREED(p, n) VALGRIND_MAKE_MEM_NOACCESS(p, n)
#define WINSYS_RECORD_TAKEN(p, n) VALGRIND_MAKE_MEM_UNDEFINED(p, n)
#else
#define WINSYS_RECORD_FREED(p, n) ((void)(p), (void)(n))
#define WINSYS_RECORD_TAKEN(p, n) ((void)(p), (void)(n))
#endif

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

namespace {

constexpr uint32_t kFirstSlabRecords = 8, kSlabRecords = 64;
constexpr size_t kMostSlabs = size_t{1} << 16;  // what Window::pool_slab tells apart

uint64_t AllTaken(uint32_t capacity) {
  return capacity == 64 ? ~uint64_t{0} : (uint64_t{1} << capacity) - 1;
}

Window* SlabStorage(uint32_t capacity) {
  void* p = ::operator new (sizeof(Window) * capacity, std::align_val_t{alignof(Window)});
  WINSYS_RECORD_FREED(p, sizeof(Window) * capacity);
  return static_cast<Window*>(p);
}

void FreeSlabStorage(Window* records, uint32_t capacity) {
  WINSYS_RECORD_TAKEN(records, sizeof(Window) * capacity);
  ::operator delete (records, std::align_val_t{alignof(Window)});
}

}  // namespace

RecordPool::~RecordPool() {
  for (Slab& slab : slabs_) {
    for (uint64_t used = slab.used; used; used &= used - 1) {
      slab.records[std::countr_zero(used)].~Window();
    }
    if (slab.records) FreeSlabStorage(slab.records, slab.capacity);
  }
}

Window* RecordPool::New() {
  while (first_open_ < slabs_.size() &&
         slabs_[first_open_].used == AllTaken(slabs_[first_open_].capacity)) {
    ++first_open_;
  }
  if (first_open_ == slabs_.size()) {
    if (slabs_.size() == kMostSlabs) throw std::bad_alloc();
    uint32_t capacity =
        std::min(kSlabRecords, kFirstSlabRecords << std::min<size_t>(slabs_.size(), 3));
    slabs_.push_back(Slab{nullptr, 0, capacity});
  }
  Slab& slab = slabs_[first_open_];
  if (!slab.records) slab.records = SlabStorage(slab.capacity);
  const int index = std::countr_zero(~slab.used);
  WINSYS_RECORD_TAKEN(&slab.records[index], sizeof(Window));
  Window* w = new (&slab.records[index]) Window;
  slab.used |= uint64_t{1} << index;
  w->pool_index = static_cast<uint8_t>(index);
  w->pool_slab = static_cast<uint16_t>(first_open_);
  return w;
}

void RecordPool::Delete(Window* w) {
  const size_t at = w->pool_slab;
  const int index = w->pool_index;
  w->~Window();
  WINSYS_RECORD_FREED(w, sizeof(Window));
  Slab& slab = slabs_[at];
  slab.used &= ~(uint64_t{1} << index);
  if (at < first_open_) first_open_ = at;
  if (!slab.used && at + 1 != slabs_.size()) {
    FreeSlabStorage(slab.records, slab.capacity);
    slab.records = nullptr;
  }
}

}  // namespace winsys::core
