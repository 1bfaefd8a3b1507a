#include "app/HandOverReader.h"

#include "app/HandOver.h"

namespace app {

HandOverReader::HandOverReader(qsizetype limit) : limit_(limit) {}

HandOverReader::State HandOverReader::add(const QByteArray& piece) {
    if (state_ != State::Waiting || piece.isEmpty()) return state_;
    received_.append(piece.left(room()));
    for (; scanned_ + 1 < received_.size(); scanned_ += 2) {
        if (received_[scanned_] == 0 && received_[scanned_ + 1] == 0) {
            received_.truncate(scanned_ + 2);
            return state_ = State::Complete;
        }
    }
    if (received_.size() > limit_) state_ = State::TooLong;
    return state_;
}

std::optional<std::u16string> HandOverReader::text() const {
    if (state_ == State::TooLong) return std::nullopt;
    return decodeHandOver(received_);
}

}  // namespace app
