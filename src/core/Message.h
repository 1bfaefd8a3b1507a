#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msg {

// What a message carries beside its texts: a machine word, and when the word points to a block
// the message owns, the block itself, released exactly once by whoever holds it last.
class Payload {
public:
    Payload() = default;
    Payload(Payload&& other) noexcept
        : word_(std::exchange(other.word_, 0)),
          owns_(std::exchange(other.owns_, 0)),
          block_(std::move(other.block_)) {}
    Payload& operator=(Payload&& other) noexcept {
        word_ = std::exchange(other.word_, 0);
        owns_ = std::exchange(other.owns_, 0);
        block_ = std::move(other.block_);
        return *this;
    }

    // A plain value (a drive flag, a begin-wait mark); nothing is owned.
    static Payload word(std::uintptr_t value) {
        Payload p;
        p.word_ = value;
        return p;
    }

    // An owned heap object; the owns-payload field is 1.
    template <class T>
    static Payload own(std::unique_ptr<T> object) {
        Payload p;
        if (!object) return p;
        p.word_ = reinterpret_cast<std::uintptr_t>(object.get());
        p.owns_ = 1;
        p.block_ = Block(object.release(), [](void* b) { delete static_cast<T*>(b); });
        return p;
    }

    template <class T, class... Args>
    static Payload make(Args&&... args) {
        return own(std::make_unique<T>(std::forward<Args>(args)...));
    }

    // Picture bytes: the owns-payload field holds the byte count (0 bytes means no payload).
    static Payload bytes(std::vector<unsigned char> data);

    std::uintptr_t value() const { return word_; }
    std::int64_t ownsPayload() const { return owns_; }
    bool owned() const { return block_ != nullptr; }

    // The owned object, or null when nothing is owned.
    template <class T>
    T* get() const {
        return block_ ? static_cast<T*>(block_.get()) : nullptr;
    }

    // For "SET_COVER": the owned bytes, or empty.
    std::vector<unsigned char> takeBytes();

private:
    using Block = std::unique_ptr<void, void (*)(void*)>;
    std::uintptr_t word_ = 0;
    std::int64_t owns_ = 0;
    Block block_{nullptr, [](void*) {}};
};

// One queued message: its argument text, its name and its payload.
struct Message {
    std::string text;
    std::string name;
    Payload payload;
};

}  // namespace msg
