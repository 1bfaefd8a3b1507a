#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cd {

// Notices discs arriving in and leaving drives, for a caller that polls about once a second:
// real drives by libcdio's media-changed state, disc images by their sheet file appearing,
// disappearing or being rewritten. One thread at a time.
class MediaChangeWatch {
public:
    MediaChangeWatch();
    ~MediaChangeWatch();
    MediaChangeWatch(const MediaChangeWatch&) = delete;
    MediaChangeWatch& operator=(const MediaChangeWatch&) = delete;

    // The drives of `drives` whose media changed since the last poll; a drive seen for the
    // first time only sets its baseline. Drives no longer listed are forgotten.
    std::vector<std::string> poll(const std::vector<std::string>& drives);

private:
    struct State;
    std::map<std::string, std::unique_ptr<State>> states_;
};

}  // namespace cd
