#pragma once
// The guard every event handler runs under: an exception that leaves the handler goes to the
// exception display instead of into the Qt event loop, and the window stays open.

#include <functional>

#include "app/prompts.h"

namespace app {

// Runs handler; an exception it raises is shown by prompts.ShowException. Returns false when the
// handler raised one.
bool RunGuarded(TPrompts& prompts, const std::function<void()>& handler);

// A guarded handler to connect to a signal: `connect(button, &QPushButton::clicked, this,
// Guard(prompts, [this] { cmdSearchClick(); }))`. The handler takes no arguments; Qt drops the
// signal's.
template <typename Handler>
auto Guard(TPrompts& prompts, Handler handler) {
  return [&prompts, handler]() { RunGuarded(prompts, handler); };
}

}  // namespace app
