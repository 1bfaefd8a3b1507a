// Option setting by name, codec tags, frame rate and size, disc targets and forced formats.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "transcoder/detail/Engine.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

namespace mffmpg {

namespace detail {
namespace {

// A named codec option counts for a media type when it carries that type's flag; for data
// any option of the name counts.
int typeFlag(int type) {
    // Data gets 0, which makes setOption accept any option of the name for it; the attachment type
    // never gets here.
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return AV_OPT_FLAG_VIDEO_PARAM;
        case AVMEDIA_TYPE_AUDIO:
            return AV_OPT_FLAG_AUDIO_PARAM;
        case AVMEDIA_TYPE_SUBTITLE:
            return AV_OPT_FLAG_SUBTITLE_PARAM;
        default:
            return 0;
    }
}

// Null when there is no context, the name is unknown there or setting fails; otherwise the option
// found, whose canonical name setOption records.
const AVOption* trySet(void* ctx, const char* name, const std::string& value) {
    if (!ctx) return nullptr;
    const AVOption* o = av_opt_find(ctx, name, nullptr, 0, 0);
    if (!o || av_opt_set(ctx, name, value.c_str(), 0) < 0) return nullptr;
    return o;
}

// Text that parses whole as a number (base 0, so "0x31637661" is hex) is used as is, and a value
// above 32 bits is cut by the cast. Otherwise up to four characters are packed little-endian:
// "avc1" gives 'a' | 'v' << 8 | 'c' << 16 | '1' << 24, and shorter text leaves the high bytes 0.
std::uint32_t parseCodecTag(const std::string& text) {
    char* end = nullptr;
    unsigned long number = std::strtoul(text.c_str(), &end, 0);
    // Empty text would parse as a number with end at the terminator, so it is excluded here and
    // yields tag 0 from the loop.
    if (!text.empty() && end && *end == 0) return std::uint32_t(number);
    std::uint32_t tag = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        tag |= std::uint32_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return tag;
}

}  // namespace

int Engine::setOption(const std::string& name, const std::string& value) {
    const AVOption* taken = nullptr;
    // Every media type whose codec options know the name and allow it for that type gets the
    // value, so "b" can be set for audio and video at once. taken keeps the last option that was
    // set.
    for (int type = 0; type < AVMEDIA_TYPE_NB; ++type) {
        if (type == AVMEDIA_TYPE_ATTACHMENT) continue;
        const AVOption* o = av_opt_find(codecOptions[type], name.c_str(), nullptr, 0, 0);
        if (!o) continue;
        int flag = typeFlag(type);
        if (flag && !(o->flags & flag)) continue;
        if (av_opt_set(codecOptions[type], name.c_str(), value.c_str(), 0) >= 0) taken = o;
    }
    // Format and then scaler options are tried only when no codec context took the name.
    if (!taken) taken = trySet(formatOptions, name.c_str(), value);
    if (!taken) taken = trySet(scalerOptions, name.c_str(), value);
    // A one-letter type prefix names a single type's option: "ab" sets the audio "b". A bare "a"
    // is not stripped to an empty name.
    if (!taken && name.size() > 1) {
        int type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                   : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                   : name[0] == 's' ? AVMEDIA_TYPE_SUBTITLE
                                    : -1;
        // This path goes through trySet, which does not check the option's type flag.
        if (type >= 0) taken = trySet(codecOptions[type], name.c_str() + 1, value);
    }
    if (!taken) return -1;
    // The option's own name ("b" for "ab") is what later reaches each new stream.
    opt.namedOptions.emplace_back(taken->name);
    // Keeps opt.scalerFlags as the integer form of what scalerOptions now holds, whether the name
    // was given directly or found under another spelling.
    if (name == "sws_flags" || std::strcmp(taken->name, "sws_flags") == 0) {
        std::int64_t flags = 0;
        if (av_opt_get_int(scalerOptions, "sws_flags", 0, &flags) >= 0)
            opt.scalerFlags = int(flags);
    }
    return 0;
}

// Replays only the names setOption recorded, reading each value from src as text and setting it on
// dst. An option lacking any bit of flags is skipped, a failed set is ignored, and a name recorded
// twice is simply set again.
void Engine::copyNamedOptions(void* dst, void* src, int flags) {
    for (const std::string& name : opt.namedOptions) {
        const AVOption* o = av_opt_find(src, name.c_str(), nullptr, flags, 0);
        if (!o || (o->flags & flags) != flags) continue;
        std::uint8_t* value = nullptr;
        if (av_opt_get(src, name.c_str(), 0, &value) >= 0 && value) {
            av_opt_set(dst, name.c_str(), reinterpret_cast<char*>(value), 0);
        }
        av_free(value);
    }
}

int Engine::setFormat(const std::string& name) {
    std::string container = name;
    // "pgmyuv" is looked up as the image2 container.
    if (name == "pgmyuv") container = "image2";
    opt.forcedInput = av_find_input_format(container.c_str());
    opt.forcedOutput = av_guess_format(container.c_str(), nullptr, nullptr);
    // Both lookups are stored and either may be null; the name fails only when it is neither an
    // input nor an output format. openOutputFile clears both after one output.
    if (!opt.forcedInput && !opt.forcedOutput) {
        record("Unknown input or output format: %s\n", name.c_str());
        return -1;
    }
    return 0;
}

int Engine::setTarget(const std::string& text) {
    enum { PAL, NTSC, FILM, UNKNOWN } norm = UNKNOWN;
    std::string rest = text;
    // Each prefix is checked against what is left, so "pal-dvd" gives PAL with "dvd" remaining.
    for (auto [prefix, n] : {std::pair{"pal-", PAL}, {"ntsc-", NTSC}, {"film-", FILM}}) {
        if (rest.rfind(prefix, 0) == 0) {
            norm = n;
            rest = rest.substr(std::strlen(prefix));
        }
    }
    // Rounds the rate to thousandths: 25/1 gives 25000 (PAL), and 30000/1001 gives 29970 while
    // 24000/1001 gives 23976, both NTSC. A zero denominator is unknown rather than a division by
    // zero.
    auto normOf = [](AVRational r) {
        if (r.den == 0) return UNKNOWN;
        int fr = int(std::lrint(av_q2d(r) * 1000));
        if (fr == 25000) return PAL;
        if (fr == 29970 || fr == 23976) return NTSC;
        return UNKNOWN;
    };
    // The prefix wins, then the frame rate already set, then the first video input stream only.
    if (norm == UNKNOWN) norm = normOf(opt.frameRate);
    if (norm == UNKNOWN) {
        for (auto& s : ist) {
            if (s.st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            norm = normOf(s.st->r_frame_rate);
            break;
        }
    }
    if (norm == UNKNOWN) {
        record("Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        return -1;
    }
    const bool pal = norm == PAL;
    // FILM is reached only through the "film-" prefix, since normOf never returns it.
    const char* rate = pal ? "25" : norm == FILM ? "24000/1001" : "30000/1001";
    // The audio codec and sample rate follow the target: ac3 at 48000 Hz for dvd, mp2 at 44100 Hz
    // otherwise. The container is the one named after the target itself.
    auto video = [&](const char* codec, const char* size) {
        owner.SetVideoCodec(codec);
        owner.SetAudioCodec(rest == "dvd" ? "ac3" : "mp2");
        setFormat(rest);
        owner.SetFrameSize(size);
        owner.SetFrameRate(rate);
        opt.audioSampleRate = rest == "dvd" ? 48000 : 44100;
        opt.audioChannels = 2;
    };
    if (rest == "vcd") {
        video("mpeg1video", pal ? "352x288" : "352x240");
        // The constant video rate that the rate limits below demand.
        setOption("b", "1150000");
        setOption("maxrate", "1150000");
        setOption("minrate", "1150000");
        setOption("bufsize", "327680");
        // Through setOption's prefix path this sets the audio encoder's "b".
        setOption("ab", "224000");
        setOption("packetsize", "2324");
        setOption("muxrate", "1411200");
    } else if (rest == "svcd") {
        video("mpeg2video", pal ? "480x576" : "480x480");
        setOption("b", "2040000");
        setOption("maxrate", "2516000");
        setOption("minrate", "0");
        setOption("bufsize", "1835008");
        setOption("flags", "+scan_offset");
        setOption("ab", "224000");
        setOption("packetsize", "2324");
    } else if (rest == "dvd") {
        video("mpeg2video", pal ? "720x576" : "720x480");
        // GOP length 15 for PAL and 18 otherwise.
        setOption("g", pal ? "15" : "18");
        setOption("b", "6000000");
        setOption("maxrate", "9000000");
        setOption("minrate", "0");
        setOption("bufsize", "1835008");
        setOption("packetsize", "2048");
        setOption("muxrate", "10080000");
        setOption("ab", "448000");
    } else if (rest.rfind("dv", 0) == 0) {
        setFormat("dv");
        owner.SetFrameSize(pal ? "720x576" : "720x480");
        owner.SetPixelFormat(rest == "dv50" ? "yuv422p" : (pal ? "yuv420p" : "yuv411p"));
        owner.SetFrameRate(rate);
        opt.audioSampleRate = 48000;
        opt.audioChannels = 2;
    } else {
        record("Unknown target: %s\n", rest.c_str());
        return -1;
    }
    return 0;
}

}  // namespace detail

int CMyFFMpeg::SetFrameRate(const std::string& text) {
    AVRational rate;
    // Accepts fractions such as "30000/1001" as well as plain numbers; on failure opt.frameRate
    // keeps its old value.
    if (av_parse_video_rate(&rate, text.c_str()) < 0) {
        d_->record("Incorrect frame rate\n");
        return -1;
    }
    d_->opt.frameRate = rate;
    return 0;
}

int CMyFFMpeg::SetFrameSize(const std::string& text) {
    int w = 0, h = 0;
    // Odd dimensions are refused along with unparsable text, so "351x288" fails.
    if (av_parse_video_size(&w, &h, text.c_str()) < 0 || w % 2 || h % 2) {
        d_->record("Incorrect frame size\n");
        return -1;
    }
    d_->opt.frameWidth = w;
    d_->opt.frameHeight = h;
    return 0;
}

int CMyFFMpeg::SetPixelFormat(const std::string& name) {
    AVPixelFormat fmt = av_get_pix_fmt(name.c_str());
    if (fmt == AV_PIX_FMT_NONE) {
        d_->record("Unknown pixel format requested: %s\n", name.c_str());
        return -1;
    }
    d_->opt.pixelFormat = fmt;
    return 0;
}

int CMyFFMpeg::SetAudioCodecTag(const std::string& text) {
    // Always succeeds: any text yields some tag.
    d_->opt.audioCodecTag = detail::parseCodecTag(text);
    return 0;
}

int CMyFFMpeg::SetVideoCodecTag(const std::string& text) {
    d_->opt.videoCodecTag = detail::parseCodecTag(text);
    return 0;
}

}  // namespace mffmpg
