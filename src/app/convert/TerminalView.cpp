#include "app/convert/TerminalView.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace convert {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// The job's texts end lines with "\r\n" as the dialog shows them.
std::string terminalText(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

int terminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
}

// Cuts a UTF-8 text to at most `columns` characters.
std::string fit(const std::string& text, std::size_t columns) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == columns) return text.substr(0, i);
    }
    return text;
}

}  // namespace

TerminalView::TerminalView(Overwrite overwrite, bool drawProgress)
    : overwrite_(overwrite), drawProgress_(drawProgress) {}

TerminalView::~TerminalView() {
    clear();
}

void TerminalView::setWorkers(int workers) {
    slots_.assign(static_cast<std::size_t>(std::max(workers, 0)), Bar{"File: ", 0});
}

void TerminalView::slotChanged(int slot, const std::string& label, int percent) {
    if (slot < 0 || slot >= static_cast<int>(slots_.size())) return;
    slots_[slot] = {label, percent};
    draw(percent == 0 || percent == 100);
}

void TerminalView::totalChanged(const std::string& label, int done, int total) {
    totalText_ = label;
    total_.percent = total > 0 ? done * 100 / total : 0;
    draw(true);
}

void TerminalView::reportCleared(const std::string& firstLine) {
    print(firstLine);
}

void TerminalView::reportLine(const std::string& line) {
    print(line);
}

void TerminalView::runningChanged(bool running) {
    if (!running) {
        clear();
        drawProgress_ = false;
    }
}

bool TerminalView::askOverwrite(const std::string& text, const std::string& caption) {
    return askYesNo(text, caption);
}

void TerminalView::message(const std::string& text, const std::string& caption, Icon) {
    clear();
    std::fprintf(stderr, "rezevud-convert: %s\n", terminalText(text).c_str());
    (void)caption;
    draw(true);
}

bool TerminalView::askYesNo(const std::string& text, const std::string& caption) {
    if (overwrite_ == Overwrite::Always) return true;
    if (overwrite_ == Overwrite::Never) return false;
    clear();
    std::fprintf(stderr, "%s\n%s [y/N] ", caption.c_str(), terminalText(text).c_str());
    std::fflush(stderr);
    std::string answer;
    bool yes = static_cast<bool>(std::getline(std::cin, answer)) && !answer.empty() &&
               (answer[0] == 'y' || answer[0] == 'Y');
    if (!std::cin) std::fputc('\n', stderr);
    draw(true);
    return yes;
}

void TerminalView::print(const std::string& line) {
    clear();
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    draw(true);
}

void TerminalView::clear() {
    if (drawnLines_ == 0) return;
    // Back to the first line of the block, then erase to the end of the screen.
    std::fprintf(stderr, "\033[%dF\033[J", drawnLines_);
    std::fflush(stderr);
    drawnLines_ = 0;
}

std::string TerminalView::barLine(const std::string& label, int percent,
                                  const std::string& tail) const {
    const int width = terminalWidth();
    constexpr int kBar = 20;
    const int filled = std::clamp(percent, 0, 100) * kBar / 100;
    std::string bar(1, '[');
    bar.append(filled, '#').append(kBar - filled, '.').append("] ");
    // Labels take what the bar and a tail of up to kTail characters leave, so bars line up.
    constexpr int kTail = 18;
    const int room = width - 1 - static_cast<int>(bar.size()) - kTail - 1;
    std::string text = fit(label, static_cast<std::size_t>(std::max(room, 8)));
    std::size_t chars = 0;
    for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (room > static_cast<int>(chars)) text.append(room - chars, ' ');
    text += ' ';
    text += bar;
    text += tail;
    return text;
}

void TerminalView::draw(bool force) {
    if (!drawProgress_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawnLines_ > 0 && now - lastDraw_ < kRedrawEvery) return;
    lastDraw_ = now;
    std::string block;
    char percent[8];
    for (const Bar& bar : slots_) {
        std::snprintf(percent, sizeof percent, "%3d%%", bar.percent);
        block += barLine(bar.label, bar.percent, percent) + "\033[K\n";
    }
    block += barLine("Total: ", total_.percent, totalText_) + "\033[K\n";
    if (drawnLines_ > 0) std::fprintf(stderr, "\033[%dF", drawnLines_);
    std::fputs(block.c_str(), stderr);
    std::fflush(stderr);
    drawnLines_ = static_cast<int>(slots_.size()) + 1;
}

}  // namespace convert
