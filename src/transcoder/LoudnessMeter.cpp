/*
 * Measures EBU R128 integrated loudness and sample peak of decoded audio through one libebur128
 * state per meter. create sizes the state for a layout and rate and, when the layout's channel
 * order is known, gives each channel its BS.1770 role. add passes packed S16, S32, float and
 * double frames straight to the library; every other format it knows is first converted into the
 * packed float buffer kept in State, which is reused from call to call. The result getters read
 * what the added frames built up, and the static overload pools the gating blocks of several
 * meters into one figure.
 */
#include "transcoder/LoudnessMeter.h"

#include <cmath>
#include <cstdint>

extern "C" {
#include <ebur128.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace mffmpg {

// Owns the library state for the meter's lifetime: the destructor hands it back to
// ebur128_destroy, and the meter holds State only through its unique_ptr.
struct LoudnessMeter::State {
    ebur128_state* meter = nullptr;
    // Resized to frames × channels on each converting call, so its capacity only grows and later
    // frames of the same size reuse the memory.
    std::vector<float> interleaved;  // planar and 8-bit frames, made packed float
    ~State() { ebur128_destroy(&meter); }
};

namespace {

// BS.1770 weighs the surround channels more and leaves the LFE out.
int channelRole(const AVChannelLayout& layout, int index) {
    // Any channel not listed below, including one the layout cannot name for this index, falls to
    // the default and is weighed like a front channel.
    switch (av_channel_layout_channel_from_index(&layout, unsigned(index))) {
        case AV_CHAN_FRONT_LEFT:
            return EBUR128_LEFT;
        case AV_CHAN_FRONT_RIGHT:
            return EBUR128_RIGHT;
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            return EBUR128_UNUSED;
        case AV_CHAN_BACK_LEFT:
        case AV_CHAN_SIDE_LEFT:
            return EBUR128_LEFT_SURROUND;
        case AV_CHAN_BACK_RIGHT:
        case AV_CHAN_SIDE_RIGHT:
            return EBUR128_RIGHT_SURROUND;
        default:
            return EBUR128_CENTER;  // weight 1, as the front channels
    }
}

// Makes packed float of a frame the library cannot take as it is: one pass per plane, the
// conversion inlined, as this runs for every sample the encoders get.
template <typename T, typename Convert>
void interleave(const AVFrame& frame, int channels, std::size_t frames, bool planar,
                Convert convert, float* out) {
    // Packed input already holds the channels in turn, so one flat pass over frames × channels
    // samples converts it.
    if (!planar) {
        const T* in = reinterpret_cast<const T*>(frame.extended_data[0]);
        for (std::size_t k = 0; k < frames * std::size_t(channels); ++k) out[k] = convert(in[k]);
        return;
    }
    // Each plane c fills every channels-th slot starting at c: with 2 channels, sample i of plane
    // 1 lands in out[2i + 1].
    for (int c = 0; c < channels; ++c) {
        const T* in = reinterpret_cast<const T*>(frame.extended_data[c]);
        float* o = out + c;
        for (std::size_t i = 0; i < frames; ++i) o[i * std::size_t(channels)] = convert(in[i]);
    }
}

// False for a sample format it does not know.
bool toPackedFloat(const AVFrame& frame, int channels, std::size_t frames, float* out) {
    const auto fmt = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    // Folding the planar formats onto their packed forms (S16P becomes S16, with planar true) lets
    // each case below cover both layouts.
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8:
            interleave<std::uint8_t>(
                frame, channels, frames, planar,
                [](std::uint8_t v) { return (float(v) - 128.0f) / 128.0f; }, out);
            return true;
        case AV_SAMPLE_FMT_S16:
            interleave<std::int16_t>(
                frame, channels, frames, planar,
                [](std::int16_t v) { return float(v) * (1.0f / 32768.0f); }, out);
            return true;
        case AV_SAMPLE_FMT_S32:
            interleave<std::int32_t>(
                frame, channels, frames, planar,
                [](std::int32_t v) { return float(double(v) / 2147483648.0); }, out);
            return true;
        case AV_SAMPLE_FMT_S64:
            interleave<std::int64_t>(
                frame, channels, frames, planar,
                [](std::int64_t v) { return float(double(v) / 9.2233720368547758e18); }, out);
            return true;
        case AV_SAMPLE_FMT_FLT:
            interleave<float>(
                frame, channels, frames, planar, [](float v) { return v; }, out);
            return true;
        case AV_SAMPLE_FMT_DBL:
            interleave<double>(
                frame, channels, frames, planar, [](double v) { return float(v); }, out);
            return true;
        default:
            // Any other format, such as AV_SAMPLE_FMT_NONE, leaves out untouched and makes add
            // fail.
            return false;
    }
}

}  // namespace

LoudnessMeter::LoudnessMeter(std::unique_ptr<State> state) : state_(std::move(state)) {}
LoudnessMeter::~LoudnessMeter() = default;

std::unique_ptr<LoudnessMeter> LoudnessMeter::create(const AVChannelLayout& layout,
                                                     int sampleRate) {
    // Zero or negative channel counts and rates are refused before the library is asked.
    if (layout.nb_channels <= 0 || sampleRate <= 0) return nullptr;
    auto state = std::make_unique<State>();
    // The two modes enabled are the ones integratedLoudness and samplePeak read back.
    state->meter = ebur128_init(unsigned(layout.nb_channels), unsigned(sampleRate),
                                EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    if (!state->meter) return nullptr;
    // Without a known order the library's own (L, R, C, LFE, Ls, Rs) applies.
    const bool known =
        layout.order == AV_CHANNEL_ORDER_NATIVE || layout.order == AV_CHANNEL_ORDER_CUSTOM;
    // With a native or custom order each index names a real channel. A 5.1 layout of FL, FR, FC,
    // LFE, SL, SR becomes left, right, center, unused, left surround and right surround. For any
    // other order the loop does not run at all.
    for (int c = 0; known && c < layout.nb_channels; ++c)
        ebur128_set_channel(state->meter, unsigned(c), channelRole(layout, c));
    // The constructor is private, so make_unique cannot reach it and plain new is used.
    return std::unique_ptr<LoudnessMeter>(new LoudnessMeter(std::move(state)));
}

bool LoudnessMeter::add(const AVFrame& frame) {
    ebur128_state* meter = state_->meter;
    const int channels = frame.ch_layout.nb_channels;
    // The frame must carry exactly the channel count the meter was made with. A negative sample
    // count is refused, and an empty frame is accepted without touching the meter.
    if (channels != int(meter->channels) || frame.nb_samples < 0) return false;
    if (frame.nb_samples == 0) return true;
    const auto fmt = AVSampleFormat(frame.format);
    const std::size_t frames = std::size_t(frame.nb_samples);
    int result = EBUR128_SUCCESS;
    // The switch is on the exact format, so only the packed variants go straight to the library;
    // their planar forms and U8 or S64 take the default branch.
    switch (fmt) {
        case AV_SAMPLE_FMT_S16:
            result = ebur128_add_frames_short(
                meter, reinterpret_cast<const short*>(frame.extended_data[0]), frames);
            break;
        case AV_SAMPLE_FMT_S32:
            result = ebur128_add_frames_int(
                meter, reinterpret_cast<const int*>(frame.extended_data[0]), frames);
            break;
        case AV_SAMPLE_FMT_FLT:
            result = ebur128_add_frames_float(
                meter, reinterpret_cast<const float*>(frame.extended_data[0]), frames);
            break;
        case AV_SAMPLE_FMT_DBL:
            result = ebur128_add_frames_double(
                meter, reinterpret_cast<const double*>(frame.extended_data[0]), frames);
            break;
        default: {
            std::vector<float>& out = state_->interleaved;
            out.resize(frames * std::size_t(channels));
            // An unknown format returns before anything reaches the meter, so the measurement
            // stays as it was.
            if (!toPackedFloat(frame, channels, frames, out.data())) return false;
            result = ebur128_add_frames_float(meter, out.data(), frames);
        }
    }
    // Every library error, such as running out of memory, becomes false.
    return result == EBUR128_SUCCESS;
}

std::optional<double> LoudnessMeter::integratedLoudness() const {
    double lufs = 0;
    // The isfinite check turns an infinite global loudness into nullopt as well as a library
    // error.
    if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

double LoudnessMeter::samplePeak() const {
    double peak = 0;
    // Starts from 0 and keeps the largest per-channel peak; a channel whose query fails is
    // skipped, so a meter with no successful query reports 0.
    for (unsigned c = 0; c < state_->meter->channels; ++c) {
        double channel = 0;
        if (ebur128_sample_peak(state_->meter, c, &channel) == EBUR128_SUCCESS)
            peak = std::max(peak, channel);
    }
    return peak;
}

std::optional<double> LoudnessMeter::integratedLoudness(
    const std::vector<const LoudnessMeter*>& meters) {
    std::vector<ebur128_state*> states;
    // Null entries are skipped; if nothing is left the result is nullopt.
    for (const LoudnessMeter* m : meters)
        if (m) states.push_back(m->state_->meter);
    double lufs = 0;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs))
        return std::nullopt;
    return lufs;
}

}  // namespace mffmpg
