#include "player/PlayerThread.h"

#include "player/PlaybackEngine.h"

namespace player {

PlayerThread::~PlayerThread() {
    stop();
}

void PlayerThread::stop() {
    if (isRunning()) engine_.leave();
    join();
}

void PlayerThread::run() {
    engine_.makePictureWindow();
    engine_.runEventLoop();
}

}  // namespace player
