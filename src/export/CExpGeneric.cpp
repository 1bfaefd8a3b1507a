#include "export/CExpGeneric.h"

#include <cstdlib>

namespace exporter {

const std::vector<std::string>& CExpGeneric::sampleRateTexts() {
    static const std::vector<std::string> texts{"8000",  "11025", "16000", "22050",
                                                "32000", "44100", "48000"};
    return texts;
}

const std::vector<std::string>& CExpGeneric::channelTexts() {
    static const std::vector<std::string> texts{"1 mono", "2 stereo"};
    return texts;
}

void CExpGeneric::fill() {
    selectSampleRateHz(44100);
    channelIndex_ = 1;
}

int CExpGeneric::store() {
    if (sampleRateIndex_ >= 0) sampleRate = std::atoi(sampleRateTexts()[sampleRateIndex_].c_str());
    if (channelIndex_ >= 0) channels = channelIndex_ + 1;
    return 1;
}

bool CExpGeneric::selectSampleRate(int index) {
    if (index < 0 || index >= static_cast<int>(sampleRateTexts().size())) return false;
    sampleRateIndex_ = index;
    return true;
}

bool CExpGeneric::selectChannels(int index) {
    if (index < 0 || index >= static_cast<int>(channelTexts().size())) return false;
    channelIndex_ = index;
    return true;
}

bool CExpGeneric::selectSampleRateHz(int hz) {
    const auto& texts = sampleRateTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (std::atoi(texts[i].c_str()) == hz) return selectSampleRate(static_cast<int>(i));
    }
    return false;
}

}  // namespace exporter
