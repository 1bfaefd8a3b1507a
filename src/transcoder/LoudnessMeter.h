#pragma once

#include <memory>
#include <optional>
#include <vector>

extern "C" {
struct AVFrame;
struct AVChannelLayout;
}

namespace mffmpg {

// EBU R128 loudness of audio as it goes by (libebur128): integrated loudness and sample peak.
// A meter keeps its gating blocks, so that several meters can be taken together (an album).
class LoudnessMeter {
public:
    // Null when the library refuses the channel count or rate.
    static std::unique_ptr<LoudnessMeter> create(const AVChannelLayout& layout, int sampleRate);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Adds a frame of the meter's channel count in any sample format, packed or planar;
    // false when it cannot (another channel count, an unknown format, no memory).
    bool add(const AVFrame& frame);

    // In LUFS; nothing when the audio is too short or too quiet to pass the gates.
    std::optional<double> integratedLoudness() const;
    // The largest absolute sample of any channel, full scale 1.0.
    double samplePeak() const;

    // The integrated loudness of several meters' audio taken as one.
    static std::optional<double> integratedLoudness(
        const std::vector<const LoudnessMeter*>& meters);

private:
    struct State;
    explicit LoudnessMeter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace mffmpg
