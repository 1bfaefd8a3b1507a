// The hand-over server's reading of a connection: the sender's bytes cut into pieces as the
// socket may deliver them. The first input byte sets the length limit and the piece lengths;
// whatever the cuts, the outcome must be that of the whole bytes read at once.
#include <QByteArray>
#include <cstdlib>

#include "app/HandOver.h"
#include "app/HandOverReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned control = data[0];
    const qsizetype limit = control & 0x3F;  // short, so that limits are met often
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1),
                           static_cast<qsizetype>(size - 1));

    app::HandOverReader reader(limit);
    std::uint32_t cuts = control * 2654435761u + static_cast<std::uint32_t>(size);
    qsizetype at = 0;
    while (at < bytes.size() && reader.state() == app::HandOverReader::State::Waiting) {
        const qsizetype length = 1 + (cuts >> 28);  // 1 to 16 bytes
        cuts = cuts * 1664525u + 1013904223u;
        reader.add(bytes.mid(at, length));
        at += length;
    }

    // The same bytes whole: complete when a zero unit starts within the limit.
    std::optional<std::u16string> whole = app::decodeHandOver(bytes);
    qsizetype end = -1;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            end = i + 2;
            break;
        }
    const bool fits = end >= 0 && end <= limit + 1;
    using State = app::HandOverReader::State;
    if (fits != (reader.state() == State::Complete)) std::abort();
    if (fits && reader.text() != whole) std::abort();
    if (!fits && reader.text()) std::abort();
    if (reader.state() == State::Waiting && bytes.size() > limit) std::abort();
    return 0;
}
