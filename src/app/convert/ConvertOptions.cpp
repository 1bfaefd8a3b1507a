#include "app/convert/ConvertOptions.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>

namespace convert {
namespace {

enum Code {
    kFormat = 256,
    kBitrate,
    kCompressionLevel,
    kCodec,
    kRate,
    kChannels,
    kPriority,
    kOutput,
    kOverwrite,
    kReplayGain,
    kVersion
};

std::optional<int> number(const char* text) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value <= 0 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

const char* helpText() {
    return "Usage: rezevud-convert [OPTION]... FILE|FOLDER|LIST...\n"
           "Converts media files, folders (searched recursively for supported files) and list\n"
           "files (.vovaru, .viruv) into OUTPUT/artist/album/track title.extension, as the\n"
           "converter of Rezevud does.\n"
           "A CD drive or a CUE disc image extracts the disc's tracks, named by MusicBrainz,\n"
           "CDDB or CD-Text, and saves its cover beside them as Folder.jpg.\n"
           "\n"
           "  --format=FORMAT      mp3, wav, aiff, wma, ogg, flac or opus (default: the last\n"
           "                       one used)\n"
           "  --bitrate=KBPS       mp3, wma, ogg: 32 40 48 56 64 80 96 112 128 160 192 224\n"
           "                       256 320 (default 192); opus: 32 48 64 96 128 160 192 256\n"
           "                       (default 128)\n"
           "  --compression-level=LEVEL\n"
           "                       flac: 0 (fastest) to 8 (smallest) (default 5)\n"
           "  --codec=NAME         wma: \"Windows Media Audio 1\" or \"Windows Media Audio 2\"\n"
           "                       (default); mp3: \"LAME\"; ogg: \"Ogg Vorbis\"; opus: \"Opus\"\n"
           "  --rate=HZ            wav, aiff: 8000 11025 16000 22050 32000 44100 48000\n"
           "                       (default 44100); flac: those, 88200 or 96000 (default:\n"
           "                       the input's)\n"
           "  --channels=1|2       wav, aiff: mono or stereo (default 2); flac (default: the\n"
           "                       input's)\n"
           "  --priority=PRIORITY  very-low, low, medium or high: 1, 1, 2 or 4 files at a time\n"
           "                       (very-low also runs at idle priority; default: the last\n"
           "                       one used)\n"
           "  --replaygain         measure each file's loudness (EBU R128) and write its\n"
           "                       ReplayGain track and album gain and peak tags (not wav)\n"
           "  --output=DIR         output folder (default: the converter's output folder)\n"
           "  --overwrite=WHEN     ask, always or never replace an existing output (default:\n"
           "                       ask on a terminal, never without one)\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "Exit status: 0 when every file was converted, 1 when any failed, 2 on a usage\n"
           "error.\n";
}

void usageError(const std::string& reason) {
    if (!reason.empty()) std::fprintf(stderr, "rezevud-convert: %s\n", reason.c_str());
    std::fprintf(stderr, "Try 'rezevud-convert --help' for more information.\n");
}

std::optional<ConvertOptions> parseOptions(int argc, char** argv) {
    static const option kLongOptions[] = {
        {"format", required_argument, nullptr, kFormat},
        {"bitrate", required_argument, nullptr, kBitrate},
        {"compression-level", required_argument, nullptr, kCompressionLevel},
        {"codec", required_argument, nullptr, kCodec},
        {"rate", required_argument, nullptr, kRate},
        {"channels", required_argument, nullptr, kChannels},
        {"priority", required_argument, nullptr, kPriority},
        {"output", required_argument, nullptr, kOutput},
        {"overwrite", required_argument, nullptr, kOverwrite},
        {"replaygain", no_argument, nullptr, kReplayGain},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    ConvertOptions options;
    optind = 0;  // a fresh scan, also when parsed more than once in a process
    int code;
    while ((code = getopt_long(argc, argv, "h", kLongOptions, nullptr)) != -1) {
        const std::string value = optarg ? optarg : "";
        auto bad = [&](const char* name) -> std::optional<ConvertOptions> {
            usageError("invalid " + std::string(name) + " '" + value + "'");
            return std::nullopt;
        };
        switch (code) {
            case 'h':
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            case kReplayGain:
                options.replayGain = true;
                break;
            case kFormat:
                if (value != "mp3" && value != "wav" && value != "aiff" && value != "wma" &&
                    value != "ogg" && value != "flac" && value != "opus") {
                    return bad("format");
                }
                options.format = value;
                break;
            case kBitrate:
                if (!(options.bitrate = number(optarg))) return bad("bit rate");
                break;
            case kCompressionLevel:
                if (value.size() != 1 || value[0] < '0' || value[0] > '8')
                    return bad("compression level");
                options.compressionLevel = value[0] - '0';
                break;
            case kCodec:
                options.codec = value;
                break;
            case kRate:
                if (!(options.rate = number(optarg))) return bad("sample rate");
                break;
            case kChannels:
                if (value != "1" && value != "2") return bad("channel count");
                options.channels = value == "1" ? 1 : 2;
                break;
            case kPriority: {
                const char* names[] = {"very-low", "low", "medium", "high"};
                int chosen = -1;
                for (int i = 0; i < 4; ++i) {
                    if (value == names[i]) chosen = i;
                }
                if (chosen < 0) return bad("priority");
                options.priority = chosen;
                break;
            }
            case kOutput:
                if (value.empty()) return bad("output folder");
                options.output = value;
                break;
            case kOverwrite:
                if (value == "ask")
                    options.overwrite = Overwrite::Ask;
                else if (value == "always")
                    options.overwrite = Overwrite::Always;
                else if (value == "never")
                    options.overwrite = Overwrite::Never;
                else
                    return bad("overwrite choice");
                break;
            default:  // getopt_long has said what was wrong
                usageError("");
                return std::nullopt;
        }
    }
    for (int i = optind; i < argc; ++i) options.inputs.emplace_back(argv[i]);
    return options;
}

}  // namespace convert
