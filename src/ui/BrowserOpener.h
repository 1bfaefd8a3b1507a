#pragma once

#include <QObject>
#include <QUrl>
#include <string>

#include "ui/WindowThreadCall.h"

namespace ui {

// Opens web addresses in the desktop's browser (QDesktopServices), from any thread: a worker's
// request is carried out by the user-interface thread while the worker waits for the answer.
// Only "http" and "https" addresses are opened.
class BrowserOpener : public QObject {
    Q_OBJECT
public:
    explicit BrowserOpener(QObject* parent = nullptr);
    // Answers every waiting worker with false.
    ~BrowserOpener() override;

    // True when the desktop took the address.
    bool open(const std::string& address);
    // Every worker still waiting gets false, and later requests are refused; for shutting
    // down while the user-interface thread no longer runs its events.
    void cancelPending();

    // An absolute http or https address with a host and without blanks or control characters.
    static bool acceptable(const std::string& address);

private:
    WindowThreadCall calls_{this};
};

}  // namespace ui
