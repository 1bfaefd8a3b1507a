#include "cd/TrackDetails.h"

#include <cstdio>
#include <cstring>

namespace cd {
namespace {

void put16(unsigned char* at, unsigned value) {
    at[0] = value & 0xFF;
    at[1] = (value >> 8) & 0xFF;
}

void put32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = (value >> (8 * i)) & 0xFF;
}

}  // namespace

std::array<unsigned char, kStreamHeaderBytes> makeStreamHeader(int channels,
                                                               std::int64_t dataSize) {
    std::array<unsigned char, kStreamHeaderBytes> h{};
    auto size = static_cast<std::uint32_t>(dataSize);
    unsigned blockAlign = static_cast<std::uint16_t>(channels * 2);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], size + 38);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 18);
    put16(&h[20], 1);
    put16(&h[22], channels);
    put32(&h[24], 44100);
    put32(&h[28], blockAlign * 44100u);
    put16(&h[32], blockAlign);
    put16(&h[34], 16);
    put16(&h[36], 0);
    std::memcpy(&h[38], "data", 4);
    put32(&h[42], size);
    return h;
}

std::string durationOfSectors(int sectors) {
    int s = sectors / 75;
    int m = s / 60;
    int h = m / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m % 60, s % 60);
    return text;
}

}  // namespace cd
