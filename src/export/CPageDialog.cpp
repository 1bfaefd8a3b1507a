#include "export/CPageDialog.h"

namespace exporter {

std::vector<EngineOption> CPageDialog::engineOptions() const {
    using K = EngineOption::Kind;
    std::vector<EngineOption> out;
    auto text = [&out](K kind, const std::string& value) {
        if (!value.empty()) out.push_back({kind, {}, value});
    };
    auto number = [&out](K kind, int value) {
        if (value != -1) out.push_back({kind, {}, {}, value});
    };
    text(K::Target, target);
    text(K::VideoCodec, videoCodec);
    text(K::VideoBitRate, videoBitRate);
    number(K::VideoQuality, videoQuality);
    for (const auto& [name, value] : freeOptions) {
        if (!value.empty()) out.push_back({K::Named, name, value});
    }
    text(K::VideoCodecTag, videoCodecTag);
    text(K::AudioCodecTag, audioCodecTag);
    text(K::AudioCodec, audioCodec);
    text(K::AudioBitRate, audioBitRate);
    number(K::AudioQuality, audioQuality);
    number(K::SampleRate, sampleRate);
    number(K::Channels, channels);
    return out;
}

}  // namespace exporter
