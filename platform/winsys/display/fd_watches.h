// Descriptors besides its own that a display's Wait sleeps on (see Display::WatchFd).
//
// Kept apart from the displays so that each one only adds the watched descriptors to its poll
// set and hands the outcome back; the bookkeeping is the same everywhere.
#pragma once

#include <poll.h>

#include <map>
#include <utility>
#include <vector>

#include "display/display.h"

namespace winsys::display {

class FdWatches {
 public:
  void Set(int fd, short events, FdReady ready) { watches_[fd] = {events, std::move(ready)}; }
  void Remove(int fd) { watches_.erase(fd); }

  // Appends one entry per watch to a poll set.
  void Append(std::vector<pollfd>& fds) const {
    for (const auto& [fd, watch] : watches_) fds.push_back({fd, watch.events, 0});
  }

  // Runs the callbacks of the entries that poll marked. A callback may watch or unwatch any
  // descriptor, its own included: each one is looked up again before it runs.
  void Dispatch(const pollfd* begin, const pollfd* end) {
    for (const pollfd* p = begin; p != end; ++p) {
      if (!p->revents) continue;
      auto it = watches_.find(p->fd);
      if (it == watches_.end()) continue;
      FdReady ready = it->second.ready;  // the callback may replace its own watch
      ready(p->revents);
    }
  }

 private:
  struct Watch {
    short events = 0;
    FdReady ready;
  };
  std::map<int, Watch> watches_;
};

}  // namespace winsys::display
