#include "Terminal.h"

#include <poll.h>
#include <unistd.h>

namespace play {

Terminal::Terminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) {
        closed_ = !isatty(STDIN_FILENO);  // keys only ever come from a terminal
        return;
    }
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

Terminal::~Terminal() {
    if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

Terminal::Key Terminal::next(int ms) {
    if (closed_) {
        poll(nullptr, 0, ms);
        return None;
    }
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, ms) <= 0) return None;
    char c = 0;
    if (read(STDIN_FILENO, &c, 1) != 1) {
        closed_ = true;
        return None;
    }
    switch (c) {
        case ' ':
        case 'p':
            return Pause;
        case 'n':
            return Next;
        case 'q':
            return Quit;
        case '\x1b': {
            // Arrow keys arrive as ESC [ C (right) and ESC [ D (left).
            char seq[2] = {0, 0};
            pollfd more{STDIN_FILENO, POLLIN, 0};
            if (poll(&more, 1, 50) <= 0 || read(STDIN_FILENO, &seq[0], 1) != 1) return Quit;
            if (poll(&more, 1, 50) <= 0 || read(STDIN_FILENO, &seq[1], 1) != 1) return None;
            if (seq[0] == '[' && seq[1] == 'C') return Forward;
            if (seq[0] == '[' && seq[1] == 'D') return Back;
            return None;
        }
        default:
            return None;
    }
}

}  // namespace play
