#pragma once

#include <QWidget>
#include <memory>

namespace player {
class PlaybackEngine;
struct Picture;
}  // namespace player

namespace ui {

// The engine's picture window: shows the latest waveform picture the player thread drew
// (160 x 120 inside the panel's picture frame, or the whole screen), and hands Escape and
// left-button presses to the engine as its events. Painting only takes a reference to the
// finished picture, so it never holds up the engine's threads.
class WaveformView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    explicit WaveformView(player::PlaybackEngine& engine, QWidget* parent = nullptr);

    // Repaints when the engine has drawn a new picture since the last call (user-interface
    // thread, from the panel's timer). True when it did.
    bool refresh();

    // Follows the engine's full-screen flag: the whole screen, or back into `frame`.
    void followFullScreen(QWidget* frame);
    bool isFullScreenShown() const { return fullScreenShown_; }

signals:
    // An Escape or a press went to the engine (whose answer the panel follows).
    void inputForwarded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    player::PlaybackEngine& engine_;
    std::shared_ptr<const player::Picture> shown_;
    bool fullScreenShown_ = false;
};

}  // namespace ui
