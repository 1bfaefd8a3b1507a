#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The loudness of audio files as FFmpeg's own ebur128 filter measures it (another
// implementation than the program's), the files taken one after another as one stream.
struct ReferenceLoudness {
    bool ok = false;
    double integrated = 0;  // LUFS
    double samplePeak = 0;  // linear, full scale 1.0, of the decoded samples
};

// `rate` and `channels` (0: as decoded) convert the audio first, as an encoder's input is.
ReferenceLoudness referenceLoudness(const std::vector<std::string>& paths, int rate = 0,
                                    int channels = 0);

// The standard output of a shell command; empty when it fails.
std::string commandOutput(const std::string& command);

}  // namespace testing_support
