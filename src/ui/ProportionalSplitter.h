#pragma once

#include <QSplitter>

namespace ui {

// The divider between a page's list and its inner tabs. Of the height A (the 7-pixel band
// included) the list starts at A / 7 x 4, keeps its share when the page is resized, and stays
// between 20 and A - 20 pixels; the inner tabs take the rest below the band.
class ProportionalSplitter : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kMinimum = 20;
    static constexpr int kHandle = 7;

    explicit ProportionalSplitter(QWidget* parent = nullptr);

    // Sets the upper side to `height` pixels (clamped) and keeps that share from now on.
    void setUpperHeight(int height);
    int upperHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(int available);
    void place(int available);
    int available() const;

    double share_ = -1;  // upper height / available height; negative until the first layout
    int upper_ = 0;
};

}  // namespace ui
