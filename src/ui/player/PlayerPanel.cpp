#include "ui/player/PlayerPanel.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>

#include "core/MessageNames.h"
#include "core/UserPrompt.h"
#include "player/EqualizerControl.h"
#include "player/EqualizerPresets.h"
#include "player/PanelState.h"
#include "player/PlaybackEngine.h"
#include "player/PlayerThread.h"
#include "transcoder/CMyFFMpegImpl.h"
#include "ui/FixedColours.h"
#include "ui/ItemListModel.h"
#include "ui/PictureButton.h"
#include "ui/player/PositionSlider.h"
#include "ui/player/WaveformView.h"

namespace ui {
namespace {

constexpr const char* kEndMessage = msg::names::EndStreem;
// The engine's "Error reading file", brought to this thread.
constexpr const char* kReadErrorMessage = msg::names::READ_ERROR;

// An action's event reaches the engine's thread well within this many ticks (one second).
constexpr int kGraceTicks = 50;

QSlider* verticalSlider(int minimum, int maximum, int position, const QString& name,
                        QWidget* parent) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    // The top is the minimum: the strongest boost, and full volume.
    slider->setInvertedAppearance(true);
    slider->setInvertedControls(true);
    slider->setRange(minimum, maximum);
    slider->setValue(position);
    slider->setAccessibleName(name);
    return slider;
}

}  // namespace

PlayerPanel::PlayerPanel(player::PlaybackEngine& engine, core::Settings& settings, QWidget* parent)
    : QWidget(parent), engine_(engine), state_(std::make_shared<player::PanelState>()) {
    init(msg::endpoints::Player);
    setWakeHook(
        [this] { QMetaObject::invokeMethod(this, &PlayerPanel::wake, Qt::QueuedConnection); });
    ensurePictures();
    setAccessibleName("Player");
    setAutoFillBackground(true);
    fixColours(this, QPalette::Window, kLightBlue);

    equalizerGroup_ = new QGroupBox("Equalizer", this);
    equalizerGroup_->setAccessibleName("Equalizer");
    infoGroup_ = new QGroupBox("Info File", this);
    infoGroup_->setAccessibleName("Info File");

    time_ = new QLabel("00:00:00/00:00:00", this);
    // A value: its text is what a screen reader reads; the description says what it is.
    time_->setAccessibleDescription("Time");
    time_->setAlignment(Qt::AlignCenter);
    position_ = new PositionSlider(
        *state_, [this](int s) { seekTo(s); }, this);

    const int volume = engine_.volume();
    volumeLabel_ = new QLabel("Volume", this);
    volume_ = verticalSlider(-volume, 0, -volume, "Volume", this);
    volumeLabel_->setBuddy(volume_);
    connect(volume_, &QSlider::valueChanged, this, [this](int p) {
        engine_.setVolume(-p);
        emit volumeChanged();
    });

    for (int b = 0; b < 10; ++b) {
        const QString label = QString::fromStdString(player::bandLabels()[b]);
        bandLabels_[b] = new QLabel(label, this);
        bandLabels_[b]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        bands_[b] = verticalSlider(-20, 20, 0, "Equalizer " + label, this);
        bandLabels_[b]->setBuddy(bands_[b]);
        connect(bands_[b], &QSlider::valueChanged, this, [this, b](int p) { moveBand(b, p); });
    }

    presets_ = new QComboBox(this);
    presets_->setAccessibleName("Equalizer preset");
    for (const auto& preset : player::builtInPresets())
        presets_->addItem(QString::fromStdString(preset.name));
    reset_ = new QPushButton("Reset", this);
    reset_->setAccessibleName("Reset");

    info_ = new QLabel("No File", this);
    info_->setAccessibleDescription("Info File");
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setWordWrap(true);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAccessibleName("Picture");
    frame_ = frame;
    waveform_ = new WaveformView(engine_, frame_);
    waveform_->move(5, 5);
    connect(waveform_, &WaveformView::inputForwarded, this, &PlayerPanel::wake);

    struct ButtonText {
        const char* tip;
        const char* theme;
        const char* fallback;
    };
    const ButtonText texts[kButtons] = {
        {"Previous", "media-skip-backward", ":/icons/previous.xpm"},
        {"Play", "media-playback-start", ":/icons/play.xpm"},
        {"Pause", "media-playback-pause", ":/icons/pause.xpm"},
        {"Stop", "media-playback-stop", ":/icons/stop.xpm"},
        {"Next", "media-skip-forward", ":/icons/next.xpm"},
        {"Show Fullscreen", "view-fullscreen", ":/icons/fullscreen.xpm"},
    };
    for (int i = 0; i < kButtons; ++i) {
        buttons_[i] = new PictureButton(texts[i].tip, texts[i].theme, texts[i].fallback, this);
        buttons_[i]->setFixedSize(20, 20);
    }
    connect(buttons_[Previous], &QToolButton::clicked, this, &PlayerPanel::previous);
    connect(buttons_[Play], &QToolButton::clicked, this, &PlayerPanel::playCommand);
    connect(buttons_[Pause], &QToolButton::clicked, this, &PlayerPanel::pause);
    connect(buttons_[Stop], &QToolButton::clicked, this, &PlayerPanel::stop);
    connect(buttons_[Next], &QToolButton::clicked, this, &PlayerPanel::next);
    connect(buttons_[FullScreen], &QToolButton::clicked, this, &PlayerPanel::toggleFullScreen);

    // The saved "Custom" setting, shown and applied.
    equalizer_ = std::make_unique<player::EqualizerControl>(settings, engine_.equalizer());
    equalizer_->start();
    showPresetPositions();
    connect(presets_, &QComboBox::activated, this, [this](int row) {
        equalizer_->choosePreset(row);
        showPresetPositions();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        equalizer_->reset();
        showPresetPositions();
    });

    // The hooks hold the state, not the panel: a report that comes while the panel goes
    // finds something alive, and the messages go by name to whoever is "Player" then.
    std::shared_ptr<player::PanelState> state = state_;
    engine_.setPositionHook([state](double p, double d) { state->report(p, d); });
    engine_.setEndHook([] { msg::sendByName({}, msg::endpoints::Player, kEndMessage); });
    engine_.setReadErrorHook(
        [] { msg::sendByName({}, msg::endpoints::Player, kReadErrorMessage); });

    position_->setEnabled(false);
    state_->reset();

    connect(&timer_, &QTimer::timeout, this, &PlayerPanel::tick);
    timer_.start(kTickMs);

    engine_.setWindowSize(WaveformView::kWidth, WaveformView::kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        engine_.setDesktopSize(screen->size().width(), screen->size().height());
    if (engine_.started()) {
        thread_ = std::make_unique<player::PlayerThread>(engine_);
        if (!thread_->start()) thread_.reset();
    }
    layOut(width(), height());
}

PlayerPanel::~PlayerPanel() {
    ticking_ = false;
    timer_.stop();
    setWakeHook({});
    // The loop ends first: until then a read error may still call its hook.
    thread_.reset();
    engine_.setPositionHook({});
    engine_.setEndHook({});
    engine_.setReadErrorHook({});
    if (waveform_ && waveform_->isFullScreenShown()) delete waveform_;
}

ItemListModel* PlayerPanel::attachedList() const {
    return list_;
}

// --- playing -----------------------------------------------------------------------------

void PlayerPanel::playRow(int row, ItemListModel* list) {
    if (engine_.hasStream() && engine_.streamPaused()) {
        engine_.togglePause();
        return;
    }
    if (!list || row < 0 || row >= list->rowCount()) {
        stop();
        return;
    }
    list_ = list;
    currentRow_ = row;
    std::string path = list->cell(row, 7).toStdString();
    QString text = "File: " + list->cell(row, 3) + "\n";
    std::string description;
    if (mffmpg::DescribeFile(path, description))
        text += QString::fromStdString(description).replace("\r\n", "\n");
    info_->setText(text.trimmed());
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.compare(dot, std::string::npos, ".cda") == 0)
        path = "cda:" + path;
    position_->setEnabled(false);
    state_->reset();
    wake();
    if (engine_.open(path)) {
        ++openCount_;
        openedRow_.clear();
        for (int column = 1; column < ItemListModel::kColumns; ++column)
            openedRow_ << list->cell(row, column);
    }
    emit playbackChanged();
}

void PlayerPanel::previous() {
    if (!list_) {
        stop();
        return;
    }
    currentRow_ = list_->previousTicked(currentRow_);
    playRow(currentRow_, list_);
}

void PlayerPanel::next() {
    if (!list_) {
        stop();
        return;
    }
    currentRow_ = list_->nextTicked(currentRow_);
    playRow(currentRow_, list_);
}

void PlayerPanel::pause() {
    wake();
    engine_.togglePause();
}

void PlayerPanel::stop() {
    position_->setEnabled(false);
    state_->reset();
    wake();
    engine_.close();
}

void PlayerPanel::seekTo(int seconds) {
    wake();
    if (engine_.seek(seconds)) emit seeked(seconds);
}

int PlayerPanel::volume() const {
    return -volume_->value();
}

void PlayerPanel::setVolume(int volume) {
    volume_->setValue(-volume);  // the slider keeps it in its range
}

// The engine changes state on its own thread; the panel notices on its next step.
void PlayerPanel::followEngine() {
    const Playback now = !engine_.hasStream()     ? Playback::Stopped
                         : engine_.streamPaused() ? Playback::Paused
                                                  : Playback::Playing;
    if (now == playback_) return;
    playback_ = now;
    emit playbackChanged();
}

void PlayerPanel::toggleFullScreen() {
    wake();
    engine_.toggleFullScreen();
}

void PlayerPanel::wake() {
    graceTicks_ = kGraceTicks;
    if (ticking_ && !timer_.isActive()) timer_.start(kTickMs);
}

// --- the timer ---------------------------------------------------------------------------

void PlayerPanel::tick() {
    const player::PanelState::Step step = state_->tick();
    if (step.enableWithRange) {
        position_->setEnabled(true);
        position_->setRange(0, *step.enableWithRange);
        emit playbackChanged();  // the length is known now
    }
    if (step.text) time_->setText(QString::fromStdString(*step.text));
    if (step.sliderPosition) {
        const QSignalBlocker quiet(position_);
        position_->setValue(*step.sliderPosition);
    }
    waveform_->followFullScreen(frame_);
    waveform_->refresh();
    followEngine();

    // A box shown from here runs its own loop, which keeps ticking: one at a time.
    if (showingError_) return;
    if (std::unique_ptr<msg::Message> message = takeNext()) handle(message->name);

    // Nothing playing, nothing asked of late, nothing to read: sleep until woken.
    if (graceTicks_ > 0) --graceTicks_;
    if (graceTicks_ == 0 && !pending() && !engine_.hasStream() && playback_ == Playback::Stopped &&
        waveform_->isFullScreenShown() == engine_.fullScreen())
        timer_.stop();
}

void PlayerPanel::handle(const std::string& name) {
    if (name == kEndMessage) {
        if (!list_) return;
        currentRow_ = list_->nextTicked(currentRow_);
        playRow(currentRow_, list_);
    } else if (name == kReadErrorMessage) {
        showingError_ = true;
        core::prompt().message("Error reading file", "ERROR", core::UserPrompt::Icon::Error);
        showingError_ = false;
    }
}

// --- equalizer ---------------------------------------------------------------------------

void PlayerPanel::moveBand(int band, int position) {
    equalizer_->moveSlider(band, position);
    presets_->setCurrentIndex(equalizer_->selectedPreset());
}

void PlayerPanel::showPresetPositions() {
    presets_->setCurrentIndex(equalizer_->selectedPreset());
    for (int b = 0; b < 10; ++b) {
        const QSignalBlocker quiet(bands_[b]);
        bands_[b]->setValue(equalizer_->sliderPosition(b));
    }
}

// --- layout ------------------------------------------------------------------------------

void PlayerPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut(width(), height());
}

void PlayerPanel::layOut(int w, int h) {
    const int c = std::max((w - 170) / 2, 320);
    frame_->setGeometry(c, 0, 170, 130);
    const int buttonX[kButtons] = {17, 42, 62, 82, 107, 132};
    for (int i = 0; i < kButtons; ++i) buttons_[i]->move(c + buttonX[i], 135);

    const int t = std::max(h - 50, 160);
    time_->setGeometry(0, t, w, 20);
    position_->setGeometry(0, t + 20, w, 30);

    equalizerGroup_->setGeometry(10, 0, std::max(c - 15, 0), 160);
    presets_->setGeometry(30, 130, std::max(c - 110, 0), 20);
    reset_->setGeometry(c - 75, 130, 50, 20);
    for (int b = 0; b < 10; ++b) {
        bandLabels_[b]->setGeometry(22 + 28 * b, 20, 28, 20);
        bands_[b]->setGeometry(26 + 28 * b, 36, 20, 94);
    }

    volumeLabel_->setGeometry(c + 175, 0, 50, 20);
    volume_->setGeometry(c + 185, 16, 30, 139);

    infoGroup_->setGeometry(c + 225, 0, std::max(w - c - 235, 0), 160);
    info_->setGeometry(c + 235, 20, std::max(w - c - 255, 0), 130);
}

}  // namespace ui
