// A picture offered as a cover: an input file's attached picture or a downloaded cover,
// checked as the engine checks it before embedding, then made into the FLAC picture block,
// the Ogg comment and the WM/Picture value.
#include "FuzzSupport.h"
#include "transcoder/AsfPicture.h"
#include "transcoder/CoverArt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto cover = mffmpg::inspectCover(data, size);
    if (!cover) return 0;
    if ((cover->mime != "image/jpeg" && cover->mime != "image/png") || cover->width <= 0 ||
        cover->height <= 0 || cover->data.size() != size)
        __builtin_trap();
    const std::vector<std::uint8_t> block = mffmpg::flacPictureBlock(*cover);
    // FLAC's block length is 24 bits.
    if (block.size() >= (std::size_t(1) << 24)) __builtin_trap();
    const std::string comment = mffmpg::vorbisCommentPicture(*cover);
    if (comment.size() != 4 * ((block.size() + 2) / 3)) __builtin_trap();
    if (mffmpg::wmPictureValue(*cover).size() <= size) __builtin_trap();
    return 0;
}
