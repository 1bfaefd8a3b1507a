// Extraction speed from a disc image: a 10-minute track read through the CD-track input and
// written as WAV, against FFmpeg reading the same bytes from the BIN as raw s16le. Both go
// through the same decode, encode and mux code, so the ratio is the cost of the CD-track input.
// (The raw run reads one sector more: the one the track length leaves out.)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cd/CdaInput.h"
#include "media/InputOpener.h"
#include "media/TrackPath.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kSectors = 10 * 60 * 75 + 1;  // a 10-minute track after the length subtraction
constexpr double kTrackSeconds = 10 * 60;
// Alternating runs, best of each: the machine is shared, so single runs are noisy.
constexpr int kRuns = 7;

using Opener = std::function<int(media::OpenedInput&)>;

// Demux, decode, encode PCM, mux WAV: what an extraction to WAV does.
bool extractToWav(const Opener& open, const std::string& out) {
    media::OpenedInput in;
    if (open(in) < 0 || avformat_find_stream_info(in.get(), nullptr) < 0) return false;
    AVStream* ist = in.get()->streams[0];
    const AVCodec* decoder = avcodec_find_decoder(ist->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(dec, ist->codecpar);
    avcodec_open2(dec, decoder, nullptr);

    AVFormatContext* o = nullptr;
    avformat_alloc_output_context2(&o, nullptr, "wav", out.c_str());
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVCodecContext* enc = avcodec_alloc_context3(encoder);
    enc->sample_rate = dec->sample_rate;
    av_channel_layout_copy(&enc->ch_layout, &dec->ch_layout);
    enc->sample_fmt = AV_SAMPLE_FMT_S16;
    enc->time_base = {1, dec->sample_rate};
    avcodec_open2(enc, encoder, nullptr);
    AVStream* ost = avformat_new_stream(o, nullptr);
    avcodec_parameters_from_context(ost->codecpar, enc);
    avio_open(&o->pb, out.c_str(), AVIO_FLAG_WRITE);
    bool ok = avformat_write_header(o, nullptr) >= 0;

    AVPacket* pkt = av_packet_alloc();
    AVPacket* opkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&](AVCodecContext* c) {
        while (avcodec_receive_packet(c, opkt) == 0) {
            av_packet_rescale_ts(opkt, enc->time_base, ost->time_base);
            opkt->stream_index = 0;
            av_interleaved_write_frame(o, opkt);
        }
    };
    auto decodeAll = [&]() {
        while (avcodec_receive_frame(dec, frame) == 0) {
            avcodec_send_frame(enc, frame);
            drain(enc);
        }
    };
    while (ok && av_read_frame(in.get(), pkt) >= 0) {
        avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        decodeAll();
    }
    avcodec_send_packet(dec, nullptr);
    decodeAll();
    avcodec_send_frame(enc, nullptr);
    drain(enc);
    av_write_trailer(o);
    av_frame_free(&frame);
    av_packet_free(&opkt);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    avcodec_free_context(&dec);
    avio_closep(&o->pb);
    avformat_free_context(o);
    return ok;
}

double timed(const Opener& open, const std::string& out) {
    auto start = std::chrono::steady_clock::now();
    if (!extractToWav(open, out)) {
        std::fprintf(stderr, "extraction failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    av_log_set_level(AV_LOG_ERROR);
    cd::registerCdInput();
    auto dir =
        std::filesystem::temp_directory_path() / ("rezevud-cd-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string bin = (dir / "disc.bin").string();
    std::string cue = (dir / "disc.cue").string();
    {
        // One track of kSectors + 1 sectors (the last is the length subtraction's).
        std::vector<char> sector(2352);
        std::ofstream f(bin, std::ios::binary);
        for (int s = 0; s <= kSectors; ++s) {
            for (int i = 0; i < 2352; ++i) sector[i] = static_cast<char>((s * 31 + i * 7) & 0xFF);
            f.write(sector.data(), 2352);
        }
        std::ofstream(cue) << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    }
    Opener track = [&](media::OpenedInput& in) { return in.open(media::trackPath(cue, 1)); };
    Opener raw = [&](media::OpenedInput& in) {
        AVDictionary* opts = nullptr;
        av_dict_set(&opts, "sample_rate", "44100", 0);
        av_dict_set(&opts, "ch_layout", "stereo", 0);
        int rc = in.open(bin, nullptr, av_find_input_format("s16le"), &opts);
        av_dict_free(&opts);
        return rc;
    };
    std::string outTrack = (dir / "track.wav").string();
    std::string outRaw = (dir / "raw.wav").string();
    double bestTrack = 1e9, bestRaw = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        bestRaw = std::min(bestRaw, timed(raw, outRaw));
        bestTrack = std::min(bestTrack, timed(track, outTrack));
    }
    // The ffmpeg program itself on the same bytes, for scale.
    std::string outCli = (dir / "cli.wav").string();
    std::string cli = "ffmpeg -nostdin -loglevel error -y -f s16le -ar 44100 -ac 2 -i '" + bin +
                      "' -c:a pcm_s16le '" + outCli + "'";
    double bestCli = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(cli.c_str()) != 0) {
            bestCli = 0;
            break;
        }
        bestCli = std::min(
            bestCli,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    auto sizeTrack = std::filesystem::file_size(outTrack);
    auto sizeRaw = std::filesystem::file_size(outRaw);
    std::printf("10-minute track to WAV, best of %d\n", kRuns);
    std::printf("  CD-track input : %.3f s (%.0fx real time), %ju bytes\n", bestTrack,
                kTrackSeconds / bestTrack, static_cast<std::uintmax_t>(sizeTrack));
    std::printf("  raw s16le input: %.3f s (%.0fx real time), %ju bytes\n", bestRaw,
                kTrackSeconds / bestRaw, static_cast<std::uintmax_t>(sizeRaw));
    std::printf("  ratio (CD-track / raw): %.3f (target <= 1.10)\n", bestTrack / bestRaw);
    if (bestCli > 0)
        std::printf(
            "  ffmpeg program, raw s16le: %.3f s (%.0fx real time); ratio CD-track / it: %.3f\n",
            bestCli, kTrackSeconds / bestCli, bestTrack / bestCli);
    else
        std::printf("  ffmpeg program: not available\n");
    std::filesystem::remove_all(dir);
    return 0;
}
