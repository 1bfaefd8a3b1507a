#pragma once

namespace ui {

// True when the environment names a session bus. Without one the desktop services stay off,
// and no connection is tried (which could otherwise start a bus of its own).
bool sessionBusAvailable();

}  // namespace ui
