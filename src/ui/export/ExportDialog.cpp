#include "ui/export/ExportDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Settings.h"
#include "export/CExpCodecPages.h"
#include "export/CExpFLAC.h"
#include "export/CExpGeneric.h"
#include "export/Priority.h"
#include "ui/Beep.h"
#include "ui/FixedColours.h"
#include "ui/export/CodecPageWidget.h"
#include "ui/export/ElidedLabel.h"
#include "ui/export/FlacPageWidget.h"
#include "ui/export/GenericPageWidget.h"

namespace ui {
namespace {

constexpr int kTickMs = 20;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ExportDialog::ExportDialog(QWidget* parent, const exporter::RowSource& rows,
                           const std::string& outputFolder, core::Settings* settings,
                           msg::Obj* opener)
    : QDialog(parent),
      rows_(rows),
      settings_(settings),
      runner_(this, opener, exporter::JobRunner::PageFill::Later) {
    setWindowTitle(QStringLiteral("Convert files"));
    setAccessibleName(windowTitle());
    // The dialog, its controls and the settings pages share the light grey.
    fixColours(this, QPalette::Window, kLightGrey);
    setAutoFillBackground(true);

    runner_.setOutputFolder(outputFolder);
    if (settings_) {
        runner_.loadSettings(*settings_);
        runner_.setReplayGain(settings_->settingInt("exportReplayGain").value_or(0) == 1);
    }
    buildControls();

    messageTimer_ = new QTimer(this);
    messageTimer_->setInterval(kTickMs);
    connect(messageTimer_, &QTimer::timeout, this, [this] { tick(); });
    // The pages get their lists once the dialog is up, which shows "50%" until then.
    QTimer::singleShot(2 * kTickMs, this, [this] { fillPages(); });
}

ExportDialog::~ExportDialog() = default;

void ExportDialog::buildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* formatRow = new QHBoxLayout;
    auto* formatCaption = new QLabel(QStringLiteral("Output format"), this);
    formatList_ = new QComboBox(this);
    formatList_->setAccessibleName(QStringLiteral("Output format"));
    formatCaption->setBuddy(formatList_);
    formatRow->addWidget(formatCaption);
    formatRow->addWidget(formatList_, 1);
    layout->addLayout(formatRow);

    advanced_ = new QGroupBox(QStringLiteral("Advanced"), this);
    auto* advancedLayout = new QVBoxLayout(advanced_);
    pages_ = new QStackedWidget(advanced_);
    advancedLayout->addWidget(pages_);
    for (exporter::ExportFormat& format : runner_.formats()) {
        QWidget* page = nullptr;
        if (auto* codec = dynamic_cast<exporter::CExpCodecPage*>(format.page.get())) {
            page = new CodecPageWidget(*codec, pages_);
        } else if (auto* generic = dynamic_cast<exporter::CExpGeneric*>(format.page.get())) {
            page = new GenericPageWidget(*generic, pages_);
        } else if (auto* flac = dynamic_cast<exporter::CExpFLAC*>(format.page.get())) {
            page = new FlacPageWidget(*flac, pages_);
        } else {
            page = new QWidget(pages_);  // a format without settings of its own
        }
        page->setAccessibleName(qt(format.description));
        pages_->addWidget(page);
        pageWidgets_.push_back(page);
        formatList_->addItem(qt(format.description));
    }
    layout->addWidget(advanced_);

    // The report names itself with its first line, "Report:"; it has no caption.
    report_ = new QPlainTextEdit(this);
    report_->setReadOnly(true);
    report_->setAccessibleName(QStringLiteral("Report"));
    report_->setMinimumHeight(120);
    layout->addWidget(report_, 1);

    auto* progress = new QGridLayout;
    for (int i = 0; i < exporter::JobRunner::kSlots; ++i) {
        slotLabels_[i] = new ElidedLabel(QStringLiteral("File: "), this);
        slotBars_[i] = new QProgressBar(this);
        slotBars_[i]->setRange(0, 100);
        slotBars_[i]->setValue(0);
        slotBars_[i]->setAccessibleName(QStringLiteral("File progress %1").arg(i + 1));
        progress->addWidget(slotLabels_[i], i, 0);
        progress->addWidget(slotBars_[i], i, 1);
    }
    totalLabel_ = new ElidedLabel(QStringLiteral("Total: "), this);
    totalBar_ = new QProgressBar(this);
    totalBar_->setRange(0, 1);
    totalBar_->setValue(0);
    totalBar_->setAccessibleName(QStringLiteral("Total progress"));
    progress->addWidget(totalLabel_, exporter::JobRunner::kSlots, 0);
    progress->addWidget(totalBar_, exporter::JobRunner::kSlots, 1);
    progress->setColumnStretch(0, 2);
    progress->setColumnStretch(1, 3);
    layout->addLayout(progress);

    auto* buttons = new QHBoxLayout;
    auto* priorityCaption = new QLabel(QStringLiteral("Priority"), this);
    priorityList_ = new QComboBox(this);
    priorityList_->setAccessibleName(QStringLiteral("Priority"));
    priorityCaption->setBuddy(priorityList_);
    for (const std::string& name : exporter::priorityNames()) priorityList_->addItem(qt(name));
    priorityList_->setCurrentIndex(runner_.priorityIndex());
    replayGain_ = new QCheckBox(QStringLiteral("ReplayGain tags"), this);
    replayGain_->setAccessibleName(replayGain_->text());
    replayGain_->setToolTip(
        QStringLiteral("Measures each file's loudness and writes its track and album gain"));
    replayGain_->setChecked(runner_.replayGain());
    convert_ = new QPushButton(QStringLiteral("Convert"), this);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {convert_, stop_, close_}) b->setAccessibleName(b->text());
    convert_->setDefault(true);
    stop_->setEnabled(false);
    buttons->addWidget(priorityCaption);
    buttons->addWidget(priorityList_);
    buttons->addSpacing(12);
    buttons->addWidget(replayGain_);
    buttons->addStretch(1);
    buttons->addWidget(convert_);
    buttons->addWidget(stop_);
    buttons->addWidget(close_);
    layout->addLayout(buttons);

    showFormat(runner_.formatIndex());
    connect(formatList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        runner_.setFormatIndex(index);
        showFormat(runner_.formatIndex());
    });
    connect(priorityList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { runner_.setPriorityIndex(index); });
    connect(replayGain_, &QCheckBox::toggled, this, [this](bool on) { runner_.setReplayGain(on); });
    connect(convert_, &QPushButton::clicked, this, [this] { startJob(); });
    connect(stop_, &QPushButton::clicked, this, [this] { runner_.stop(); });
    connect(close_, &QPushButton::clicked, this, [this] { QDialog::reject(); });

    resize(560, sizeHint().height());
}

void ExportDialog::tick() {
    runner_.tick(exporter::JobRunner::Questions::Keep);
    // A timer does not fire again while its own slot runs, so a question box opened here would
    // freeze the job's progress: the questions are asked from the event loop instead, and this
    // timer goes on ticking under the box.
    if (runner_.questionsWaiting() > 0 && !questionQueued_) {
        questionQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                questionQueued_ = false;
                runner_.askQuestions();
            },
            Qt::QueuedConnection);
    }
}

QWidget* ExportDialog::pageWidget(int index) const {
    return pageWidgets_.at(index);
}

QLabel* ExportDialog::slotLabel(int slot) const {
    return slotLabels_.at(slot);
}

QLabel* ExportDialog::totalLabel() const {
    return totalLabel_;
}

QString ExportDialog::slotText(int slot) const {
    return slotLabels_.at(slot)->fullText();
}

void ExportDialog::fillPages() {
    if (runner_.pagesFilled()) return;
    runner_.fillPages();
    for (QWidget* page : pageWidgets_) {
        if (auto* codec = qobject_cast<CodecPageWidget*>(page)) codec->refresh();
        if (auto* generic = qobject_cast<GenericPageWidget*>(page)) generic->refresh();
        if (auto* flac = qobject_cast<FlacPageWidget*>(page)) flac->refresh();
    }
}

void ExportDialog::showFormat(int index) {
    formatList_->setCurrentIndex(index);
    pages_->setCurrentIndex(index);
    advanced_->setTitle(qt(runner_.formats().at(index).description));
}

void ExportDialog::startJob() {
    if (runner_.running() || refuseWhenBusy()) return;
    // Convert pressed in the first 40 ms still converts with the pages' defaults.
    fillPages();
    if (runner_.start(rows_, settings_) && settings_) {
        settings_->writeInt(core::Settings::kSection, "exportReplayGain",
                            runner_.replayGain() ? 1 : 0);
        settings_->sync();
    }
}

bool ExportDialog::refuseClose() {
    if (runner_.running()) {
        beep();
        return true;
    }
    return refuseWhenBusy();
}

void ExportDialog::reject() {
    if (refuseClose()) return;
    QDialog::reject();
}

void ExportDialog::closeEvent(QCloseEvent* event) {
    if (refuseClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ExportDialog::slotChanged(int slot, const std::string& label, int percent) {
    slotLabels_.at(slot)->setFullText(qt(label));
    slotBars_.at(slot)->setValue(percent);
    slotPercents_.at(slot) = percent;
    slotFinished_.at(slot) = label == "Completed.";
    reportProgress();
}

// The files done, and the part of each file under way.
void ExportDialog::reportProgress() {
    if (!runner_.running() || total_ <= 0) return;
    double files = done_;
    for (std::size_t i = 0; i < slotPercents_.size(); ++i)
        if (!slotFinished_[i]) files += slotPercents_[i] / 100.0;
    emit jobProgress(std::min(files / total_, 1.0), total_ - done_);
}

void ExportDialog::totalChanged(const std::string& label, int done, int total) {
    totalLabel_->setFullText(qt(label));
    // A range of 0 to 0 would turn the bar into a busy indicator.
    totalBar_->setRange(0, std::max(total, 1));
    totalBar_->setValue(done);
    done_ = done;
    total_ = total;
    reportProgress();
}

void ExportDialog::reportCleared(const std::string& firstLine) {
    report_->setPlainText(qt(firstLine) + QLatin1Char('\n'));
    report_->moveCursor(QTextCursor::End);
}

void ExportDialog::reportLine(const std::string& line) {
    const QTextCursor user = report_->textCursor();
    const bool followEnd = user.atEnd() && !user.hasSelection();
    QTextCursor end(report_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(qt(line) + QLatin1Char('\n'));
    if (followEnd) {
        report_->moveCursor(QTextCursor::End);
        report_->ensureCursorVisible();
    }
}

void ExportDialog::runningChanged(bool running) {
    stop_->setEnabled(running);
    for (QWidget* w :
         std::initializer_list<QWidget*>{close_, formatList_, convert_, priorityList_, replayGain_})
        w->setEnabled(!running);
    if (running) {
        messageTimer_->start();
        emit jobStarted();
    } else {
        messageTimer_->stop();
        emit jobEnded(runner_.converted(), runner_.failed(), runner_.total());
    }
}

}  // namespace ui
