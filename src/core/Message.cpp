/*
 * Builds picture-byte payloads and takes their bytes back out.
 */
#include "core/Message.h"

#include <cstring>

namespace msg {

Payload Payload::bytes(std::vector<unsigned char> data) {
    Payload p;
    // No bytes gives an empty payload, with owns-payload 0 and no block.
    if (data.empty()) return p;
    auto owned = std::make_unique<std::vector<unsigned char>>(std::move(data));
    p.owns_ = static_cast<std::int64_t>(owned->size());
    // Unlike own(), the word points at the bytes themselves, not at the vector. For 5000 bytes the
    // word is data() and owns-payload is 5000.
    p.word_ = reinterpret_cast<std::uintptr_t>(owned->data());
    p.block_ =
        Block(owned.release(), [](void* b) { delete static_cast<std::vector<unsigned char>*>(b); });
    return p;
}

std::vector<unsigned char> Payload::takeBytes() {
    auto* data = get<std::vector<unsigned char>>();
    if (!data) return {};
    std::vector<unsigned char> out = std::move(*data);
    *this = Payload();
    return out;
}

}  // namespace msg
