#pragma once

#include <map>
#include <string>
#include <vector>

namespace exporter {

// One engine option call, in the order the runner applies them to an engine.
struct EngineOption {
    enum class Kind {
        Target,         // SetTarget(text)
        VideoCodec,     // video codec name; "copy" copies the video stream
        VideoBitRate,   // SetOption("vb", text)
        VideoQuality,   // number
        Named,          // SetOption(name, text)
        VideoCodecTag,  // text
        AudioCodecTag,  // text
        AudioCodec,     // audio codec name; "copy" copies the audio stream
        AudioBitRate,   // SetOption("ab", text)
        AudioQuality,   // number
        SampleRate,     // number, Hz
        Channels,       // number
    };
    Kind kind;
    std::string name;  // Named only
    std::string text;
    int number = -1;

    bool operator==(const EngineOption&) const = default;
};

// The settings record of one export format, and the page interface that fills it.
// Text fields take effect when not empty, integer fields when not -1.
class CPageDialog {
public:
    virtual ~CPageDialog() = default;

    // Puts the value lists and their defaults into the page.
    virtual void fill() {}
    // Reads the page into the record; a negative result refuses the start of the job.
    virtual int store() { return 1; }

    std::map<std::string, std::string> freeOptions;  // name order is application order
    std::string audioCodec;
    std::string videoCodec;
    std::string audioBitRate;
    std::string videoBitRate;
    std::string videoCodecTag;
    std::string audioCodecTag;
    std::string target;
    int audioQuality = -1;
    int videoQuality = -1;
    int sampleRate = -1;
    int channels = -1;

    // The record alone, without the page (each worker works on its own copy).
    CPageDialog record() const { return *this; }

    // The engine options this record produces, in application order; unset fields are skipped.
    std::vector<EngineOption> engineOptions() const;
};

}  // namespace exporter
