#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/UserPrompt.h"
#include "ui/Beep.h"

// Readable failures for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{' << list.join("\", \"").prepend('"').append('"').toStdString() << '}';
}

namespace testing_support {

// The widgets' application object, on the offscreen platform of the test main.
QApplication& uiApp();

// Counts beeps while it lives.
class BeepCounter {
public:
    BeepCounter() : previous_(ui::setBeepHook([this] { ++count_; })) {}
    ~BeepCounter() { ui::setBeepHook(std::move(previous_)); }
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;
    int count() const { return count_; }
    void reset() { count_ = 0; }

private:
    int count_ = 0;
    ui::BeepHook previous_;
};

// Records messages and answers questions with a set answer while it lives.
class RecordingPrompt : public core::UserPrompt {
public:
    RecordingPrompt() : previous_(core::setPrompt(this)) {}
    ~RecordingPrompt() override { core::setPrompt(previous_); }

    void message(const std::string& text, const std::string& caption, Icon) override {
        messages.push_back(text);
        captions.push_back(caption);
    }
    bool askYesNo(const std::string& text, const std::string& caption) override {
        messages.push_back(text);
        captions.push_back(caption);
        return answer;
    }

    std::vector<std::string> messages;
    std::vector<std::string> captions;
    bool answer = false;

private:
    core::UserPrompt* previous_;
};

// Runs the event loop until `done` holds or `limitMs` passes; true when it held.
bool processUntil(const std::function<bool()>& done, int limitMs = 10000);

// What a screen reader is given of `root` and everything below it, through Qt's
// accessibility interfaces (what the AT-SPI bridge carries): each object's name and
// description. The cells of item views are left out.
struct HeardObject {
    QString name;
    QString description;
    QObject* object = nullptr;
};
std::vector<HeardObject> heardObjects(QWidget* root);
// The name heard for the object whose description is `description`; "(none)" when no object
// has it.
QString heardAs(QWidget* root, const QString& description);
// Every label below `root` that shows text is heard with that text: no accessible name hides
// a value. Returns the labels that are not, as "text -> name" lines.
QStringList unheardLabels(QWidget* root);

}  // namespace testing_support
