#pragma once

#include <map>
#include <string>
#include <vector>

#include "export/CPageDialog.h"

namespace exporter {

// The settings page shared by MP3, Ogg Vorbis and WMA: a codec list, a bit-rate list and a
// quality slider whose 14 positions are the 14 bit rates. Slider and list move together.
class CExpCodecPage : public CPageDialog {
public:
    static constexpr int kDefaultBitRateIndex = 10;  // 192 kBit/s

    // Kilobits per second, positions 0 to 13.
    static const std::vector<std::string>& bitRateTexts();
    // "Very bad" … "Excellent" for a slider position; empty outside 0…13.
    static std::string qualityLabelAt(int position);

    void fill() override;
    int store() override;

    // Display name → engine codec name, in display-name order.
    const std::map<std::string, std::string>& codecNames() const { return codecNames_; }
    std::vector<std::string> codecTexts() const;
    bool bitRateListVisible() const { return bitRateListVisible_; }
    bool filled() const { return filled_; }

    int codecIndex() const { return codecIndex_; }
    int bitRateIndex() const { return bitRateIndex_; }
    int sliderPosition() const { return sliderPosition_; }
    // "50%" until the filled slider is first drawn, then the quality label of its position.
    const std::string& qualityLabel() const { return qualityLabel_; }

    bool selectCodec(int index);
    // Selects the codec by display name or by engine name; false when neither matches.
    bool selectCodecNamed(const std::string& name);
    // Choosing a bit rate in the list moves (and so redraws) the slider.
    bool selectBitRate(int index);
    bool selectBitRateKbps(int kbps);
    // The slider moved to a position and was drawn.
    void moveSlider(int position);
    // The slider was drawn at its current position; ignored until the page is filled.
    void sliderDrawn();

protected:
    CExpCodecPage(std::map<std::string, std::string> codecNames, std::string defaultCodec,
                  bool bitRateListVisible);

private:
    std::map<std::string, std::string> codecNames_;
    std::string defaultCodec_;
    bool bitRateListVisible_;
    bool filled_ = false;
    int codecIndex_ = -1;
    int bitRateIndex_ = -1;
    int sliderPosition_ = 0;
    std::string qualityLabel_ = "50%";
};

class CExpMP3 : public CExpCodecPage {
public:
    CExpMP3();
};

class CExpOGG : public CExpCodecPage {
public:
    CExpOGG();
};

class CExpWMA : public CExpCodecPage {
public:
    CExpWMA();
};

}  // namespace exporter
