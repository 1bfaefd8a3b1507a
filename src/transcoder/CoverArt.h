#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mffmpg {

// A cover picture checked for embedding: JPEG or PNG that decodes, with its measures.
struct CoverArt {
    std::vector<std::uint8_t> data;
    std::string mime;  // "image/jpeg" or "image/png"
    bool png = false;
    int width = 0, height = 0;
    int depth = 0;  // bits per pixel of the decoded picture
};

// The picture as a cover, or nothing when it is not a JPEG or PNG that decodes, or when its
// FLAC picture block would not fit FLAC's 24-bit block length (about 16 MiB).
std::optional<CoverArt> inspectCover(const std::uint8_t* data, std::size_t size);
inline std::optional<CoverArt> inspectCover(const std::vector<std::uint8_t>& bytes) {
    return inspectCover(bytes.data(), bytes.size());
}

// The FLAC PICTURE block's body (no block header) for a front cover with no description.
std::vector<std::uint8_t> flacPictureBlock(const CoverArt& cover);

// The METADATA_BLOCK_PICTURE comment value of Ogg Vorbis and Opus: the block in base64.
std::string vorbisCommentPicture(const CoverArt& cover);

}  // namespace mffmpg
