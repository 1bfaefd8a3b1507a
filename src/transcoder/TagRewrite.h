#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mffmpg {

// Tag names and values, set over a file's own tags of the same names (any case).
using TagList = std::vector<std::pair<std::string, std::string>>;

// Copies the media file `from` into `to` packet by packet, without decoding, in the container
// `to`'s name chooses (or `named`'s, when given), with `tags` set over the file's own. The audio
// streams and their tags, the file's tags and its cover pictures are kept: as attached pictures
// where the container holds them, as the METADATA_BLOCK_PICTURE comment in Ogg, as WM/Picture in
// ASF. Refuses (false, `error` set) a file whose picture the container cannot keep. On failure `to`
// may hold a partial file.
bool copyWithTags(const std::string& from, const std::string& to, const TagList& tags,
                  std::string& error, const std::string& named = {});

}  // namespace mffmpg
