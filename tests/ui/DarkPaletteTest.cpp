// Under a dark desktop palette (light text on dark backgrounds) the program's fixed light
// backgrounds keep dark text: the list, the explorer, the player and the job dialog stay
// readable, and what has no fixed colour follows the desktop.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeView>
#include <cmath>

#include "WindowFixture.h"
#include "export/RowSource.h"
#include "ui/explorer/Explorer.h"
#include "ui/export/ExportDialog.h"
#include "ui/player/PlayerContainer.h"
#include "ui/player/PlayerPanel.h"

namespace {

// WCAG's contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QPalette darkPalette() {
    QPalette dark;
    const QColor window(53, 53, 53), base(36, 36, 36), light(238, 238, 236);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, base);
        dark.setColor(group, QPalette::Button, window);
        for (auto text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(group, text, group == QPalette::Disabled ? QColor(140, 140, 140) : light);
    }
    return dark;
}

class DarkPaletteTest : public testing_support::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        saved = QApplication::palette();
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override {
        WindowTest::TearDown();
        QApplication::setPalette(saved);
    }

    // The text on `widget`'s `background` reads well, in every colour group.
    static void expectReadable(const QWidget* widget, QPalette::ColorRole background,
                               QPalette::ColorRole text, const char* what) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QPalette& pal = widget->palette();
            const double minimum = group == QPalette::Disabled ? 3.0 : 7.0;
            EXPECT_GE(contrast(pal.color(group, background), pal.color(group, text)), minimum)
                << what << " in colour group " << group;
        }
    }

    QPalette saved;
};

TEST_F(DarkPaletteTest, FixedLightBackgroundsKeepDarkText) {
    open();
    ui::ItemListView& list = audio().list();
    EXPECT_EQ(list.palette().color(QPalette::Base), QColor(245, 245, 245));
    expectReadable(&list, QPalette::Base, QPalette::Text, "the list's rows");
    // Selected rows keep the desktop's own pair.
    EXPECT_EQ(list.palette().color(QPalette::Highlight), darkPalette().color(QPalette::Highlight));

    for (auto* view : audio().explorer().findChildren<QAbstractItemView*>())
        expectReadable(view, QPalette::Base, QPalette::Text, "the explorer's views");

    ui::PlayerPanel* player = window->player();
    EXPECT_EQ(player->palette().color(QPalette::Window), QColor(216, 228, 248));
    for (const QLabel* label :
         {player->timeDisplay(), player->bandLabel(0), player->bandLabel(9), player->infoBox()})
        expectReadable(label, QPalette::Window, QPalette::WindowText, "the player's labels");
    expectReadable(&audio().playerContainer(), QPalette::Window, QPalette::WindowText,
                   "the player's frame");

    exporter::RowList rows;
    ui::ExportDialog dialog(window.get(), rows, temp.file("out"), nullptr);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(245, 245, 245));
    expectReadable(&dialog, QPalette::Window, QPalette::WindowText, "the job dialog");
    // Its text boxes and buttons keep the desktop's colours: dark behind light text.
    expectReadable(dialog.reportBox(), QPalette::Base, QPalette::Text, "the report box");
    EXPECT_EQ(dialog.reportBox()->palette().color(QPalette::Base), QColor(36, 36, 36));
}

}  // namespace
