#include "support/CoverReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>

#include "support/ConverterRun.h"

namespace testing_support {
namespace {

std::string output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string text;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, n);
    return text;
}

int number(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return -1;
    return std::atoi(m[1].str().c_str());
}

std::string word(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

std::uint32_t be32(const std::string& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// A FLAC picture block's fields, read by hand from the decoded comment.
void readPictureBlock(const std::string& block, EmbeddedCover& cover) {
    std::size_t at = 0;
    cover.type = int(be32(block, at));
    const std::uint32_t mimeLength = be32(block, at += 4);
    cover.mime = block.substr(at + 4, mimeLength);
    at += 4 + mimeLength;
    at += 4 + be32(block, at);  // description
    cover.width = int(be32(block, at));
    cover.height = int(be32(block, at + 4));
    const std::uint32_t length = be32(block, at + 16);
    if (at + 20 + length <= block.size()) {
        cover.bytes = block.substr(at + 20, length);
        cover.found = true;
    }
}

// The first attached picture's bytes, copied out by the ffmpeg command.
std::string ffmpegPicture(const std::string& path, const std::string& scratch) {
    const std::string out = scratch + "/picture.bin";
    std::remove(out.c_str());
    std::system(("ffmpeg -v error -y -i " + shellQuote(path) + " -map 0:v:0 -c copy -f data " +
                 shellQuote(out) + " 2>/dev/null")
                    .c_str());
    return fileContent(out);
}

}  // namespace

EmbeddedCover embeddedCover(const std::string& path, const std::string& scratch) {
    EmbeddedCover cover;
    const std::string q = shellQuote(path);
    const std::string extension = path.substr(path.rfind('.'));
    if (extension == ".flac") {
        cover.readerOutput = output("metaflac --list --block-type=PICTURE " + q + " 2>&1");
        if (cover.readerOutput.find("type: 6 (PICTURE)") == std::string::npos) return cover;
        const std::string block =
            cover.readerOutput.substr(cover.readerOutput.find("type: 6 (PICTURE)") + 17);
        cover.type = number(block, R"(type: (\d+) \()");
        cover.mime = word(cover.readerOutput, R"(MIME type: (\S+))");
        cover.width = number(cover.readerOutput, R"(width: (\d+))");
        cover.height = number(cover.readerOutput, R"(height: (\d+))");
        const std::string out = scratch + "/exported.bin";
        std::remove(out.c_str());
        if (std::system(("metaflac --export-picture-to=" + shellQuote(out) + " " + q).c_str()) ==
            0) {
            cover.bytes = fileContent(out);
            cover.found = true;
        }
    } else if (extension == ".ogg") {
        cover.readerOutput = output("vorbiscomment -l " + q + " 2>&1");
        const std::string key = "METADATA_BLOCK_PICTURE=";
        std::istringstream lines(cover.readerOutput);
        for (std::string line; std::getline(lines, line);) {
            if (strncasecmp(line.c_str(), key.c_str(), key.size()) != 0) continue;
            const std::string encoded = scratch + "/comment.b64";
            FILE* f = std::fopen(encoded.c_str(), "wb");
            if (!f) return cover;
            std::fwrite(line.data() + key.size(), 1, line.size() - key.size(), f);
            std::fclose(f);
            readPictureBlock(output("base64 -d " + shellQuote(encoded)), cover);
            break;
        }
    } else if (extension == ".opus") {
        cover.readerOutput = output("opusinfo " + q + " 2>&1");
        // opusinfo shows the comment as type|MIME|description|WxHxdepth|<N bytes of image data>
        std::smatch m;
        const std::regex shown(R"(METADATA_BLOCK_PICTURE=(\d+)\|([^|]*)\|[^|]*\|(\d+)x(\d+)x)");
        if (!std::regex_search(cover.readerOutput, m, shown)) return cover;
        cover.type = std::atoi(m[1].str().c_str());
        cover.mime = m[2].str();
        cover.width = std::atoi(m[3].str().c_str());
        cover.height = std::atoi(m[4].str().c_str());
        cover.bytes = ffmpegPicture(path, scratch);
        cover.found = !cover.bytes.empty();
    } else if (extension == ".wma") {
        // FFmpeg's ASF reader skips attribute values over 64 KiB, where large pictures live.
        cover.readerOutput = output("exiftool -a -Picture* " + q + " 2>&1");
        const std::string kind = word(cover.readerOutput, R"(Picture Type\s*: ([^\n]+))");
        if (kind.empty()) return cover;
        cover.type = kind == "Front Cover" ? 3 : 0;
        cover.mime = word(cover.readerOutput, R"(Picture MIME Type\s*: (\S+))");
        cover.bytes = output("exiftool -b -Picture " + q);
        cover.found = !cover.bytes.empty();
        const std::string shown = output(
            "ffprobe -v error -select_streams v -show_entries stream=width,height -of default " +
            q + " 2>&1");
        cover.width = number(shown, R"(width=(\d+))");
        cover.height = number(shown, R"(height=(\d+))");
    } else {
        cover.readerOutput = output(
            "ffprobe -v error -select_streams v -show_entries "
            "stream=codec_name,width,height:stream_disposition=attached_pic:stream_tags=comment "
            "-of default " +
            q + " 2>&1");
        if (cover.readerOutput.find("DISPOSITION:attached_pic=1") == std::string::npos)
            return cover;
        const std::string codec = word(cover.readerOutput, R"(codec_name=(\S+))");
        cover.mime = codec == "mjpeg" ? "image/jpeg" : codec == "png" ? "image/png" : codec;
        cover.width = number(cover.readerOutput, R"(width=(\d+))");
        cover.height = number(cover.readerOutput, R"(height=(\d+))");
        // FFmpeg names the picture type of ID3 and ASF pictures in this tag.
        if (cover.readerOutput.find("TAG:comment=Cover (front)") != std::string::npos)
            cover.type = 3;
        cover.bytes = ffmpegPicture(path, scratch);
        cover.found = !cover.bytes.empty();
    }
    return cover;
}

bool writePicture(const std::string& path, int width, int height) {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
        std::to_string(height) + ":rate=1 -frames:v 1 " + shellQuote(path);
    return std::system(command.c_str()) == 0;
}

}  // namespace testing_support
