#pragma once

namespace core {

// The program's wait mode, set by begin wait and cleared by end wait on the user-interface
// thread. It starts set: nothing acts on pending arguments before the main window's first tick
// has ended start-up. While it is set, changing user actions do nothing.
bool isBusy();
void setBusy(bool busy);

}  // namespace core
