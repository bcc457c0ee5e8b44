#include "cpu/hook_hub.h"

#include <algorithm>

namespace zx {

namespace {
struct DepthGuard {
  int& d;
  explicit DepthGuard(int& depth) : d(depth) { ++d; }
  ~DepthGuard() { --d; }
};
}  // namespace

int HookHub::addFlagListener(FlagListener l) {
  const int id = nextId_++;
  flagListeners_.push_back({id, std::move(l)});
  return id;
}

int HookHub::addAluListener(AluListener l) {
  const int id = nextId_++;
  aluListeners_.push_back({id, std::move(l)});
  return id;
}

void HookHub::removeListener(int id) {
  auto drop = [&](auto& list) {
    for (auto& e : list) {
      if (e.id == id && id != 0) {
        e.id = 0;  // dead: skipped, removed once no notification runs
        deadEntries_ = true;
      }
    }
  };
  drop(flagListeners_);
  drop(aluListeners_);
  compact();
}

void HookHub::compact() {
  if (depth_ > 0 || !deadEntries_) return;
  deadEntries_ = false;
  std::erase_if(flagListeners_, [](const auto& e) { return e.id == 0; });
  std::erase_if(aluListeners_, [](const auto& e) { return e.id == 0; });
}

// Index loops over the listeners present when the notification starts: a listener may add or
// remove listeners meanwhile, and nothing is copied or allocated on the way.
void HookHub::flagWritten(Machine& m, Flag f) {
  {
    DepthGuard guard(depth_);
    const std::size_t n = flagListeners_.size();
    for (std::size_t i = 0; i < n; ++i)
      if (flagListeners_[i].id != 0) flagListeners_[i].fn(m, f);
  }
  compact();
  next_->flagWritten(m, f);
}

void HookHub::aluChanged(Machine& m) {
  {
    DepthGuard guard(depth_);
    const std::size_t n = aluListeners_.size();
    for (std::size_t i = 0; i < n; ++i)
      if (aluListeners_[i].id != 0) aluListeners_[i].fn(m);
  }
  compact();
  next_->aluChanged(m);
}

}  // namespace zx
