#include "ui/BrowserOpener.h"

#include <QDesktopServices>
#include <QThread>

namespace ui {
BrowserOpener::BrowserOpener(QObject* parent) : QObject(parent) {}

BrowserOpener::~BrowserOpener() {
    cancelPending();
}

bool BrowserOpener::acceptable(const std::string& address) {
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f) return false;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool BrowserOpener::open(const std::string& address) {
    if (!acceptable(address)) return false;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (QThread::currentThread() == thread()) return QDesktopServices::openUrl(url);

    auto answer = std::make_shared<WaitedAnswer>();
    return calls_.callAndWait(answer,
                              [answer, url] { answer->settle(QDesktopServices::openUrl(url)); });
}

void BrowserOpener::cancelPending() {
    calls_.close();
}

}  // namespace ui
