#include "ui/export/FlacPageWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "export/CExpFLAC.h"

namespace ui {
namespace {

void addTexts(QComboBox* list, const std::vector<std::string>& texts) {
    for (const std::string& t : texts) list->addItem(QString::fromStdString(t));
}

}  // namespace

FlacPageWidget::FlacPageWidget(exporter::CExpFLAC& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      slider_(new QSlider(Qt::Horizontal, this)),
      levelLabel_(new QLabel(this)),
      sampleRateList_(new QComboBox(this)),
      channelList_(new QComboBox(this)) {
    auto* grid = new QGridLayout(this);
    auto* levelCaption = new QLabel(QStringLiteral("Compression"), this);
    auto* rateCaption = new QLabel(QStringLiteral("Sample rate"), this);
    auto* channelCaption = new QLabel(QStringLiteral("Channels"), this);
    levelCaption->setBuddy(slider_);
    rateCaption->setBuddy(sampleRateList_);
    channelCaption->setBuddy(channelList_);
    slider_->setAccessibleName(QStringLiteral("Compression"));
    levelLabel_->setAccessibleDescription(QStringLiteral("Compression"));
    sampleRateList_->setAccessibleName(QStringLiteral("Sample rate"));
    channelList_->setAccessibleName(QStringLiteral("Channels"));
    levelLabel_->setMinimumWidth(levelLabel_->fontMetrics().horizontalAdvance("8 (smallest)__"));
    slider_->setRange(0, exporter::CExpFLAC::kMaxLevel);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setPageStep(1);

    grid->addWidget(levelCaption, 0, 0);
    grid->addWidget(slider_, 0, 1);
    grid->addWidget(levelLabel_, 0, 2);
    grid->addWidget(rateCaption, 1, 0);
    grid->addWidget(sampleRateList_, 1, 1, 1, 2);
    grid->addWidget(channelCaption, 2, 0);
    grid->addWidget(channelList_, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    connect(slider_, &QSlider::valueChanged, this, [this](int level) {
        page_.selectLevel(level);
        refresh();
    });
    connect(sampleRateList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        page_.selectSampleRate(index);
        refresh();
    });
    connect(channelList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        page_.selectChannels(index);
        refresh();
    });
    refresh();
}

void FlacPageWidget::refresh() {
    const QSignalBlocker blockSlider(slider_);
    const QSignalBlocker blockRate(sampleRateList_);
    const QSignalBlocker blockChannels(channelList_);
    // The lists are empty until the page is filled.
    if (page_.filled() && sampleRateList_->count() == 0) {
        addTexts(sampleRateList_, exporter::CExpFLAC::sampleRateTexts());
        addTexts(channelList_, exporter::CExpFLAC::channelTexts());
    }
    slider_->setValue(page_.level());
    levelLabel_->setText(QString::fromStdString(page_.levelLabel()));
    sampleRateList_->setCurrentIndex(page_.sampleRateIndex());
    channelList_->setCurrentIndex(page_.channelIndex());
}

}  // namespace ui
