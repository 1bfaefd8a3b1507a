// A WMA file gains the cover in its header after the muxer is done: the input is the file.
// Both a cover that fits the Extended Content Description and one that needs the Metadata
// Library are added. A file that is refused stays as it was; one that is taken keeps
// everything after its header, moved up by what the header grew.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "transcoder/AsfPicture.h"

namespace {

mffmpg::CoverArt coverOf(std::size_t bytes) {
    mffmpg::CoverArt cover;
    cover.data.assign(bytes, 0x5A);
    cover.mime = "image/jpeg";
    return cover;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint64_t sizeField(const std::string& bytes) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[16 + std::size_t(i)]);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mffmpg::CoverArt small = coverOf(100), large = coverOf(70000);
    static fuzz::MemoryFile file;
    const std::string before(reinterpret_cast<const char*>(data), size);
    for (const mffmpg::CoverArt* cover : {&small, &large}) {
        file.assign(data, size);
        const int result = mffmpg::addAsfPictureToFile(file.path(), *cover);
        const std::string after = contentOf(file.path());
        if (result == 0 && after != before) __builtin_trap();
        if (result == 1) {
            // The header's size field names the grown header; the rest follows unchanged.
            const std::uint64_t oldHeader = sizeField(before), newHeader = sizeField(after);
            if (after.size() - newHeader != before.size() - oldHeader ||
                after.compare(std::size_t(newHeader), std::string::npos, before,
                              std::size_t(oldHeader)) != 0)
                __builtin_trap();
        }
        if (result == -1) __builtin_trap();  // a memory file neither fails to read nor to write
    }
    return 0;
}
