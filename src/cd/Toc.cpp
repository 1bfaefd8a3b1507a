#include "cd/Toc.h"

#include <discid/discid.h>

#include <memory>

namespace cd {
namespace {

// Frames between the audio session's lead-out and the data session of an enhanced CD.
constexpr int kSessionGapFrames = 11400;
// One past the largest frame position a disc can have (100 minutes).
constexpr int kMaxFrames = 100 * 60 * 75;

struct DiscIdFree {
    void operator()(DiscId* d) const { discid_free(d); }
};

}  // namespace

bool Toc::isData(int track) const {
    return track >= first && track <= last && track > 0 && (control[track] & kControlData) != 0;
}

bool Toc::isValid() const {
    if (first < 1 || last < first || last > kMaxTracks) return false;
    int previous = 0;
    for (int t = first; t <= last; ++t) {
        if (offsets[t] < kLeadInFrames || offsets[t] <= previous) return false;
        previous = offsets[t];
    }
    return offsets[0] > previous && offsets[0] < kMaxFrames;
}

Toc audioSessionOf(const Toc& full) {
    if (!full.isValid()) return {};
    Toc toc = full;
    while (toc.last > toc.first && toc.isData(toc.last)) {
        int dataStart = toc.offsets[toc.last];
        toc.offsets[toc.last] = 0;
        toc.control[toc.last] = 0;
        --toc.last;
        // An image may hold the data track right after the audio without the session gap.
        int leadOut = dataStart - kSessionGapFrames;
        toc.offsets[0] = leadOut > toc.offsets[toc.last] ? leadOut : dataStart;
    }
    return toc;
}

std::string musicBrainzDiscId(const Toc& toc) {
    if (!toc.isValid()) return {};
    std::unique_ptr<DiscId, DiscIdFree> disc(discid_new());
    if (!disc) return {};
    int offsets[100] = {};
    for (int i = 0; i <= kMaxTracks; ++i) offsets[i] = toc.offsets[i];
    if (!discid_put(disc.get(), toc.first, toc.last, offsets)) return {};
    return discid_get_id(disc.get());
}

bool cddbTocOf(const Toc& full, CddbToc& out) {
    if (!full.isValid()) return false;
    out = {};
    unsigned digitSum = 0;
    for (int t = full.first; t <= full.last; ++t) {
        out.frameOffsets.push_back(full.offsets[t]);
        for (int s = full.offsets[t] / 75; s > 0; s /= 10) digitSum += s % 10;
    }
    out.leadOutFrames = full.offsets[0];
    out.discLengthSeconds = full.offsets[0] / 75 - full.offsets[full.first] / 75;
    out.discId = ((digitSum % 255) << 24) |
                 (static_cast<std::uint32_t>(out.discLengthSeconds) << 8) |
                 static_cast<std::uint32_t>(full.trackCount());
    return true;
}

}  // namespace cd
