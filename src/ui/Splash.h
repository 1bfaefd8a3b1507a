#pragma once

#include <QWidget>

class QLabel;
class QStatusBar;

namespace ui {

// The small window shown while the program starts: a 390 x 300 picture with a status bar
// below, centred on the screen, titled "Initializating Doduraz Rezevud Lite...".
class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget* parent = nullptr);
    QString statusText() const;

    // Shows the splash and lets it paint before returning (for at most a second), so that it
    // is on the screen while the start-up that follows holds the event loop.
    void showPainted();
    bool painted() const { return painted_; }

    // The picture: drawn here, so that nothing of anyone else's is shipped.
    static QPixmap picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStatusBar* status_;
    bool painted_ = false;
};

}  // namespace ui
