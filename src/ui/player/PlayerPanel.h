#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "core/Obj.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace core {
class Settings;
}
namespace player {
class EqualizerControl;
class PanelState;
class PlaybackEngine;
class PlayerThread;
}  // namespace player

namespace ui {

class ItemListModel;
class PictureButton;
class PositionSlider;
class WaveformView;

// The one player of the program: transport buttons, position slider and time, volume, the
// ten-band equalizer with its presets, the file information and the waveform. It owns the
// player thread that runs the engine's event loop, and the endpoint "Player" that hears
// "EndStreem" from the engine. It plays the rows of a page's list, skipping unticked rows
// when it moves on by itself or by Previous and Next.
class PlayerPanel : public QWidget, public msg::Obj {
    Q_OBJECT
public:
    static constexpr int kTickMs = 20;
    enum Button { Previous, Play, Pause, Stop, Next, FullScreen, kButtons };

    PlayerPanel(player::PlaybackEngine& engine, core::Settings& settings,
                QWidget* parent = nullptr);
    // Leaves the engine's loop and waits for the player thread.
    ~PlayerPanel() override;

    // Plays `row` of `list`; resumes instead when the engine holds a paused file. A row out of
    // range stops.
    void playRow(int row, ItemListModel* list);
    void previous();
    void next();
    void pause();
    void stop();
    void toggleFullScreen();
    // What the Play button does: asks the main window to play its page's highlighted row.
    void requestPlay() { emit playCommand(); }
    // Seeks the open file to `seconds`, as a drag of the position slider does.
    void seekTo(int seconds);

    // What the engine does now, as far as the panel has seen it.
    enum class Playback { Stopped, Playing, Paused };
    Playback playback() const { return playback_; }
    // Counts the files opened; names the file now playing for remote controls.
    int openCount() const { return openCount_; }
    // Columns 1 to 7 of the row whose file was opened last, as they were then (Next on a
    // paused file moves the row but resumes the file).
    const QStringList& openedRow() const { return openedRow_; }
    // The engine's volume (0 to 128); setting it moves the volume slider, in its range.
    int volume() const;
    void setVolume(int volume);

    // One step of the 20 ms timer (tests call it directly after stopTicking()). The timer runs
    // while a file is open, a message waits or an action is recent, and sleeps otherwise.
    void tick();
    void stopTicking() {
        ticking_ = false;
        timer_.stop();
    }
    bool awake() const { return timer_.isActive(); }
    void wake();

    int currentRow() const { return currentRow_; }
    ItemListModel* attachedList() const;
    player::PanelState& state() { return *state_; }
    player::EqualizerControl& equalizer() { return *equalizer_; }

    PictureButton* button(Button which) const { return buttons_[which]; }
    PositionSlider* positionSlider() const { return position_; }
    QLabel* timeDisplay() const { return time_; }
    QSlider* volumeSlider() const { return volume_; }
    QSlider* bandSlider(int band) const { return bands_[band]; }
    QLabel* bandLabel(int band) const { return bandLabels_[band]; }
    QComboBox* presetList() const { return presets_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* infoBox() const { return info_; }
    QWidget* pictureFrame() const { return frame_; }
    WaveformView* waveform() const { return waveform_; }

signals:
    // The Play button: the main window plays the highlighted row of its current page.
    void playCommand();
    // The playback state or the file changed; a seek was asked; the volume moved.
    void playbackChanged();
    void seeked(int seconds);
    void volumeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut(int w, int h);
    void showPresetPositions();
    void moveBand(int band, int position);
    void handle(const std::string& name);
    void followEngine();

    player::PlaybackEngine& engine_;
    std::shared_ptr<player::PanelState> state_;
    std::unique_ptr<player::EqualizerControl> equalizer_;
    std::unique_ptr<player::PlayerThread> thread_;

    QPointer<ItemListModel> list_;
    int currentRow_ = -1;
    int openCount_ = 0;
    QStringList openedRow_;
    bool ticking_ = true;
    int graceTicks_ = 0;  // ticks left after an action, for the engine to take it up
    Playback playback_ = Playback::Stopped;
    bool showingError_ = false;

    std::array<PictureButton*, kButtons> buttons_{};
    PositionSlider* position_;
    QLabel* time_;
    QSlider* volume_;
    QLabel* volumeLabel_;
    std::array<QSlider*, 10> bands_{};
    std::array<QLabel*, 10> bandLabels_{};
    QComboBox* presets_;
    QPushButton* reset_;
    QGroupBox* equalizerGroup_;
    QGroupBox* infoGroup_;
    QLabel* info_;
    QWidget* frame_;
    WaveformView* waveform_;
    QTimer timer_;
};

}  // namespace ui
