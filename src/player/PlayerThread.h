#pragma once

#include "core/Thread.h"

namespace player {

class PlaybackEngine;

// The thread that runs the engine's event loop: makes the picture window, then handles events
// until the leave event. Destroying it pushes the leave event and waits.
class PlayerThread : public core::Thread {
public:
    explicit PlayerThread(PlaybackEngine& engine) : engine_(engine) {}
    ~PlayerThread() override;

    // Pushes the leave event and waits for the loop to end.
    void stop();

protected:
    void run() override;

private:
    PlaybackEngine& engine_;
};

}  // namespace player
