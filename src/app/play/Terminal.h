#pragma once

#include <termios.h>

namespace play {

// Keys from standard input, one at a time and unechoed while a terminal is attached.
class Terminal {
public:
    enum Key { None, Pause, Back, Forward, Next, Quit };

    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The next key, waiting up to `ms` milliseconds; None when nothing (or nothing known) came.
    Key next(int ms);
    bool interactive() const { return raw_; }

private:
    bool raw_ = false;
    bool closed_ = false;
    termios saved_{};
};

}  // namespace play
