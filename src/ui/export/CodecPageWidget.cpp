#include "ui/export/CodecPageWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "export/CExpCodecPages.h"

namespace ui {
namespace {

QStringList toQt(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts) list << QString::fromStdString(t);
    return list;
}

}  // namespace

CodecPageWidget::CodecPageWidget(exporter::CExpCodecPage& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      codecList_(new QComboBox(this)),
      bitRateList_(new QComboBox(this)),
      slider_(new QSlider(Qt::Horizontal, this)),
      qualityLabel_(new QLabel(QStringLiteral("50%"), this)) {
    auto* grid = new QGridLayout(this);
    auto* codecCaption = new QLabel(QStringLiteral("Codec"), this);
    auto* bitRateCaption = new QLabel(QStringLiteral("Bit rate"), this);
    auto* unit = new QLabel(QStringLiteral("kBit/s"), this);
    auto* qualityCaption = new QLabel(QStringLiteral("Quality"), this);
    codecCaption->setBuddy(codecList_);
    bitRateCaption->setBuddy(bitRateList_);
    qualityCaption->setBuddy(slider_);
    codecList_->setAccessibleName(QStringLiteral("Codec"));
    bitRateList_->setAccessibleName(QStringLiteral("Bit rate"));
    slider_->setAccessibleName(QStringLiteral("Quality"));
    qualityLabel_->setAccessibleDescription(QStringLiteral("Quality"));
    qualityLabel_->setMinimumWidth(qualityLabel_->fontMetrics().horizontalAdvance("Very good__"));
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setPageStep(1);

    grid->addWidget(codecCaption, 0, 0);
    grid->addWidget(codecList_, 0, 1, 1, 2);
    grid->addWidget(bitRateCaption, 1, 0);
    grid->addWidget(bitRateList_, 1, 1);
    grid->addWidget(unit, 1, 2);
    grid->addWidget(qualityCaption, 2, 0);
    grid->addWidget(slider_, 2, 1);
    grid->addWidget(qualityLabel_, 2, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);

    // Ogg Vorbis and WMA keep the list hidden: the slider is their only bit-rate control.
    for (QWidget* w : {static_cast<QWidget*>(bitRateCaption), static_cast<QWidget*>(bitRateList_),
                       static_cast<QWidget*>(unit)}) {
        w->setVisible(page_.bitRateListVisible());
    }

    connect(codecList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        page_.selectCodec(index);
        refresh();
    });
    connect(bitRateList_, &QComboBox::currentIndexChanged, this, [this](int index) {
        page_.selectBitRate(index);
        refresh();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        page_.moveSlider(position);
        refresh();
    });
    refresh();
}

void CodecPageWidget::refresh() {
    const QSignalBlocker blockCodec(codecList_);
    const QSignalBlocker blockBitRate(bitRateList_);
    const QSignalBlocker blockSlider(slider_);
    if (page_.filled() && codecList_->count() == 0) {
        codecList_->addItems(toQt(page_.codecTexts()));
        bitRateList_->addItems(toQt(page_.bitRates()));
        slider_->setRange(0, static_cast<int>(page_.bitRates().size()) - 1);
    }
    codecList_->setCurrentIndex(page_.codecIndex());
    bitRateList_->setCurrentIndex(page_.bitRateIndex());
    if (page_.filled()) slider_->setValue(page_.sliderPosition());
    qualityLabel_->setText(QString::fromStdString(page_.qualityLabel()));
}

}  // namespace ui
