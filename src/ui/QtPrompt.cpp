#include "ui/QtPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace ui {

struct QtPrompt::Question : WaitedAnswer {
    QString text;
    QString caption;
    Icon icon = Icon::Information;
    bool yesNo = false;
    QPointer<QMessageBox> box;  // user-interface thread only
};

std::unique_ptr<QMessageBox> makeMessageBox(const std::string& text, const std::string& caption,
                                            core::UserPrompt::Icon icon, bool yesNo,
                                            QWidget* parent) {
    QMessageBox::Icon shown = QMessageBox::Information;
    switch (icon) {
        case core::UserPrompt::Icon::Information:
            shown = QMessageBox::Information;
            break;
        case core::UserPrompt::Icon::Warning:
            shown = QMessageBox::Warning;
            break;
        case core::UserPrompt::Icon::Error:
            shown = QMessageBox::Critical;
            break;
        case core::UserPrompt::Icon::Question:
            shown = QMessageBox::Question;
            break;
    }
    auto box = std::make_unique<QMessageBox>(
        shown, QString::fromStdString(caption), QString::fromStdString(text),
        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box->setAccessibleName(QString::fromStdString(caption));
    return box;
}

QtPrompt::QtPrompt(QObject* parent) : QObject(parent) {}

QtPrompt::~QtPrompt() {
    closeBoxes(calls_.close());
}

QWidget* QtPrompt::ownerWindow() {
    return QApplication::activeWindow();
}

bool QtPrompt::onWorker() const {
    return QThread::currentThread() != thread();
}

void QtPrompt::message(const std::string& text, const std::string& caption, Icon icon) {
    if (onWorker()) {
        askFromWorker(text, caption, icon, false);
        return;
    }
    auto box = makeMessageBox(text, caption, icon, false, ownerWindow());
    box->exec();
}

bool QtPrompt::askYesNo(const std::string& text, const std::string& caption) {
    if (onWorker()) return askFromWorker(text, caption, Icon::Question, true);
    auto box = makeMessageBox(text, caption, Icon::Question, true, ownerWindow());
    return box->exec() == QMessageBox::Yes;
}

bool QtPrompt::askFromWorker(const std::string& text, const std::string& caption, Icon icon,
                             bool yesNo) {
    auto question = std::make_shared<Question>();
    question->text = QString::fromStdString(text);
    question->caption = QString::fromStdString(caption);
    question->icon = icon;
    question->yesNo = yesNo;
    return calls_.callAndWait(question, [this, question] { show(question); });
}

void QtPrompt::show(const std::shared_ptr<Question>& question) {
    std::unique_ptr<QMessageBox> owned =
        makeMessageBox(question->text.toStdString(), question->caption.toStdString(),
                       question->icon, question->yesNo, ownerWindow());
    QMessageBox* box = owned.release();
    box->setAttribute(Qt::WA_DeleteOnClose);
    question->box = box;
    // The box runs without a nested event loop: its answer goes back when it is closed.
    connect(box, &QMessageBox::finished, this, [this, question, box](int) {
        question->settle(box->clickedButton() == box->button(QMessageBox::Yes));
        calls_.forget(question);
    });
    // A box that goes with its owner window without an answer counts as No.
    connect(box, &QObject::destroyed, this, [this, question] {
        question->settle(false);
        calls_.forget(question);
    });
    box->open();
}

void QtPrompt::cancelPending() {
    closeBoxes(calls_.cancelPending());
}

void QtPrompt::closeBoxes(const std::vector<std::shared_ptr<WaitedAnswer>>& questions) {
    if (onWorker()) return;
    for (const auto& answer : questions) {
        if (auto* question = static_cast<Question*>(answer.get()); question->box) {
            question->box->close();
        }
    }
}

std::vector<QMessageBox*> QtPrompt::openBoxes() const {
    std::vector<QMessageBox*> boxes;
    for (const auto& answer : calls_.open()) {
        if (auto* question = static_cast<Question*>(answer.get()); question->box) {
            boxes.push_back(question->box);
        }
    }
    return boxes;
}

}  // namespace ui
