#include "app/CommandLine.h"

#include <QString>
#include <filesystem>

namespace app {

int splitCommandLine(const std::u16string& text, ArgumentList& pending) {
    const std::size_t end = std::min(text.find(u'\0'), text.size());
    std::size_t i = 0;
    while (i < end) {
        while (i < end && text[i] == u' ') ++i;
        if (i == end) break;
        std::u16string argument;
        if (text[i] == u'"') {
            const std::size_t close = text.find(u'"', i + 1);
            if (close == std::u16string::npos || close >= end) {
                pending.clear();
                return -1;
            }
            argument = text.substr(i + 1, close - i - 1);
            i = close + 2;  // the character after the closing mark is skipped, whatever it is
        } else {
            std::size_t blank = text.find(u' ', i);
            if (blank == std::u16string::npos || blank > end) blank = end;
            argument = text.substr(i, blank - i);
            i = blank + 1;
        }
        if (!argument.empty()) pending.push_back(std::move(argument));
    }
    return static_cast<int>(pending.size());
}

std::u16string commandLineText(const std::vector<std::string>& args) {
    std::u16string text;
    for (const std::string& arg : args) {
        if (!text.empty()) text += u' ';
        const bool quote = arg.find(' ') != std::string::npos;
        if (quote) text += u'"';
        text += toUtf16(arg);
        if (quote) text += u'"';
    }
    return text;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::error_code ec;
        const std::filesystem::path path(arg);
        if (!arg.empty() && arg[0] != '-' && path.is_relative() &&
            std::filesystem::exists(path, ec)) {
            auto absolute = std::filesystem::absolute(path, ec);
            if (!ec) arg = absolute.lexically_normal().string();
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string toUtf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

std::u16string toUtf16(const std::string& text) {
    return QString::fromStdString(text).toStdU16String();
}

}  // namespace app
