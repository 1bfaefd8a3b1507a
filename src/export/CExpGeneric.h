#pragma once

#include <string>
#include <vector>

#include "export/CPageDialog.h"

namespace exporter {

// The WAV and AIFF settings page: a sample-rate list and a channel list.
class CExpGeneric : public CPageDialog {
public:
    static const std::vector<std::string>& sampleRateTexts();  // "8000" … "48000"
    static const std::vector<std::string>& channelTexts();     // "1 mono", "2 stereo"

    void fill() override;
    int store() override;

    // The list selections (-1 before fill); out-of-range choices are refused.
    int sampleRateIndex() const { return sampleRateIndex_; }
    int channelIndex() const { return channelIndex_; }
    bool selectSampleRate(int index);
    bool selectChannels(int index);
    // Selects the entry whose text starts with the number; false when none does.
    bool selectSampleRateHz(int hz);

private:
    int sampleRateIndex_ = -1;
    int channelIndex_ = -1;
};

}  // namespace exporter
