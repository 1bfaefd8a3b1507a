#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "export/JobObserver.h"
#include "export/JobRunner.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace core {
class Settings;
}
namespace exporter {
class RowSource;
}

namespace ui {

class ElidedLabel;

// The "Convert files" job dialog of a list page. It shows the job runner and its format pages
// and drives the runner from its 20 ms timer; the runner's workers reach it only through the
// runner's endpoint, and a worker's question is shown from that timer and answered back.
class ExportDialog : public QDialog, private exporter::JobObserver {
    Q_OBJECT
public:
    // `rows`: the page's list, read when a job starts. `outputFolder`: the page's output folder.
    // `settings`: where "exportFormat" and "exportPriority" are read and written (may be null).
    // `opener`: the page's endpoint, told "END_CONVERSION" when it has a name.
    ExportDialog(QWidget* parent, const exporter::RowSource& rows, const std::string& outputFolder,
                 core::Settings* settings, msg::Obj* opener = nullptr);
    ~ExportDialog() override;

    exporter::JobRunner& runner() { return runner_; }

    QComboBox* formatList() const { return formatList_; }
    QGroupBox* advancedGroup() const { return advanced_; }
    // The settings panel of format `index` (a CodecPageWidget or a GenericPageWidget).
    QWidget* pageWidget(int index) const;
    QPlainTextEdit* reportBox() const { return report_; }
    QLabel* slotLabel(int slot) const;
    QProgressBar* slotBar(int slot) const { return slotBars_.at(slot); }
    QLabel* totalLabel() const;
    QProgressBar* totalBar() const { return totalBar_; }
    QComboBox* priorityList() const { return priorityList_; }
    QCheckBox* replayGainBox() const { return replayGain_; }
    QPushButton* convertButton() const { return convert_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* closeButton() const { return close_; }

    // The full text of a progress slot's label (the label itself may be shortened to fit).
    QString slotText(int slot) const;

signals:
    // A job started; `fraction` of it is done with `filesLeft` files to go; it ended (also
    // after Stop or failures).
    void jobStarted();
    void jobProgress(double fraction, int filesLeft);
    void jobEnded(int converted, int failed, int total);

public slots:
    // Title-bar close and Escape: refused with a beep while a job runs or the program is busy.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void tick();
    void fillPages();
    void showFormat(int index);
    void startJob();
    bool refuseClose();

    // exporter::JobObserver, called from the tick on this thread.
    void slotChanged(int slot, const std::string& label, int percent) override;
    void totalChanged(const std::string& label, int done, int total) override;
    void reportCleared(const std::string& firstLine) override;
    void reportLine(const std::string& line) override;
    void runningChanged(bool running) override;

    const exporter::RowSource& rows_;
    core::Settings* settings_;
    exporter::JobRunner runner_;

    QComboBox* formatList_ = nullptr;
    QGroupBox* advanced_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<QWidget*> pageWidgets_;
    QPlainTextEdit* report_ = nullptr;
    std::array<ElidedLabel*, exporter::JobRunner::kSlots> slotLabels_{};
    std::array<QProgressBar*, exporter::JobRunner::kSlots> slotBars_{};
    ElidedLabel* totalLabel_ = nullptr;
    QProgressBar* totalBar_ = nullptr;
    QComboBox* priorityList_ = nullptr;
    QCheckBox* replayGain_ = nullptr;
    QPushButton* convert_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
    void reportProgress();

    QTimer* messageTimer_ = nullptr;
    std::array<int, exporter::JobRunner::kSlots> slotPercents_{};
    std::array<bool, exporter::JobRunner::kSlots> slotFinished_{};
    int done_ = 0;
    int total_ = 0;
    bool questionQueued_ = false;
};

}  // namespace ui
