#include "app/PendingArguments.h"

#include <iterator>

#include "app/CdAudioArgument.h"
#include "app/PageSet.h"
#include "core/BusyFlag.h"
#include "core/MessageNames.h"
#include "core/Obj.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"

namespace app {

std::string PendingArguments::caption() {
    return core::Settings::programName();
}

void PendingArguments::reportListResult(int result) {
    if (result == 0)
        core::prompt().message("Error: unknown format list", caption(),
                               core::UserPrompt::Icon::Error);
    else if (result == -1)
        core::prompt().message("Error while loading list", caption(),
                               core::UserPrompt::Icon::Error);
}

int PendingArguments::append(const std::u16string& text) {
    // Split apart, so that a bad hand-over cannot empty what earlier ones left pending.
    ArgumentList added;
    if (splitCommandLine(text, added) < 0) return -1;
    list_.insert(list_.end(), std::make_move_iterator(added.begin()),
                 std::make_move_iterator(added.end()));
    if (!added.empty() && appended_) appended_();
    return static_cast<int>(list_.size());
}

int PendingArguments::step(PageSet& pages) {
    if (list_.empty() || core::isBusy() || running_) return 0;
    running_ = true;
    // Arguments handed over while a message box of this step is open wait for the next step.
    const ArgumentList args = std::move(list_);
    list_.clear();
    pages.showMaximized();

    const std::string first = toUtf8(args[0]);
    if (first == "-list") {
        // A switch without its file is ignored.
        if (args.size() > 1) reportListResult(pages.openList(toUtf8(args[1])));
    } else if (!first.empty() && first[0] == '-') {
        const std::string pageName = first.substr(1);
        const int index = pages.findPage(pageName);
        if (index >= 0 && args.size() > 1) {
            pages.selectPage(index);
            std::string text = toUtf8(args[1]);
            if (pageName == "CDAudio") text = cdAudioDrive(text);
            if (msg::Obj* endpoint = pages.pageEndpoint(index))
                endpoint->post(text, msg::names::COMMAND_LINE);
        }
    } else if (pages.openList(first) == 0) {
        const int audio = pages.findPage("Audio");
        if (audio >= 0) {
            pages.selectPage(audio);
            std::vector<std::string> files;
            for (const auto& arg : args) files.push_back(toUtf8(arg));
            pages.addMediaFiles(audio, files);
        }
    }

    running_ = false;
    return static_cast<int>(args.size());
}

}  // namespace app
