#pragma once

#include <QByteArray>
#include <optional>
#include <string>

namespace app {

// One hand-over connection's bytes as they arrive, however finely the sender's text is cut:
// complete at the first zero unit, refused once more than `limit` bytes came without one.
// Each byte is looked at once, so a slow sender of many small pieces costs linear time.
class HandOverReader {
public:
    enum class State { Waiting, Complete, TooLong };

    explicit HandOverReader(qsizetype limit);

    // Takes the next piece; nothing more is taken once the state is no longer Waiting.
    State add(const QByteArray& piece);
    State state() const { return state_; }

    // How many bytes may still come before the text is too long; a read of this many is enough
    // to tell.
    qsizetype room() const { return limit_ + 1 - received_.size(); }
    bool isEmpty() const { return received_.isEmpty(); }
    // The text up to the zero unit; nullopt while it has not arrived or when too long.
    std::optional<std::u16string> text() const;

private:
    qsizetype limit_;
    QByteArray received_;
    qsizetype scanned_ = 0;  // bytes looked through for the zero unit
    State state_ = State::Waiting;
};

}  // namespace app
