#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "core/UserPrompt.h"
#include "ui/WindowThreadCall.h"

class QMessageBox;

namespace ui {

// The window's prompt: message boxes and questions shown by the user-interface thread.
// Called on that thread, it shows the box modally. Called on a worker, it hands the question
// to the user-interface thread, which shows the box without waiting for it, and the worker
// waits for the answer. Install it with core::setPrompt() once the Qt application exists.
class QtPrompt : public QObject, public core::UserPrompt {
    Q_OBJECT
public:
    explicit QtPrompt(QObject* parent = nullptr);
    // Answers every question still open with No (OK for a message) and closes its box.
    ~QtPrompt() override;

    void message(const std::string& text, const std::string& caption, Icon icon) override;
    bool askYesNo(const std::string& text, const std::string& caption) override;

    // Answers every open question of a worker with No and closes its box; for a job that is
    // stopped while one of its workers asks.
    void cancelPending();

    // The boxes shown for workers' questions that are still open (for tests and Stop).
    std::vector<QMessageBox*> openBoxes() const;

    // The window message boxes belong to: the active window, else none.
    static QWidget* ownerWindow();

private:
    struct Question;
    bool onWorker() const;
    bool askFromWorker(const std::string& text, const std::string& caption, Icon icon, bool yesNo);
    void show(const std::shared_ptr<Question>& question);
    void closeBoxes(const std::vector<std::shared_ptr<WaitedAnswer>>& questions);

    WindowThreadCall calls_{this};
};

// Builds the box of a message or question (caption, text, icon, buttons) without showing it.
std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, const std::string& caption,
                                            core::UserPrompt::Icon icon, bool yesNo,
                                            QWidget* parent);

}  // namespace ui
