/*
 * Checks three small widgets on their own: a folder chooser's title, shortened status line and OK
 * button state; a splitter that gives its upper widget four sevenths of the height while keeping
 * both panes above their minimums; and a picture button whose tooltip is also its accessible name.
 * Each test calls uiApp before it builds any widget.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>
#include <QWidget>
#include <filesystem>

#include "UiTestSupport.h"
#include "support/TempDir.h"
#include "ui/FolderChooser.h"
#include "ui/PictureButton.h"
#include "ui/ProportionalSplitter.h"

using testing_support::uiApp;

namespace {

TEST(FolderChooserTest, StatusLineAndOk) {
    uiApp();
    testing_support::TempDir temp;
    // A 40-character folder name makes the full path longer than 35 characters, so the status text
    // is its first 35 characters followed by "...".
    const std::string longName(40, 'x');
    std::filesystem::create_directories(temp.path() / longName);
    const QString folder = QString::fromStdString(temp.file(longName));
    ui::FolderChooser chooser("Save to directory", folder);
    EXPECT_EQ(chooser.windowTitle(), "Save to directory");
    EXPECT_EQ(chooser.statusText(), folder.left(35) + "...");
    EXPECT_TRUE(chooser.okEnabled());
    // OK is enabled only for a folder that exists: a missing path and an empty string both disable
    // it.
    chooser.selectFolder(QString::fromStdString(temp.file("missing")));
    EXPECT_FALSE(chooser.okEnabled());
    chooser.selectFolder("");
    EXPECT_FALSE(chooser.okEnabled());
    EXPECT_EQ(ui::FolderChooser::statusLine("/short"), "/short");
    // At exactly 35 characters nothing is cut, so shortening starts only above 35.
    EXPECT_EQ(ui::FolderChooser::statusLine(QString(35, 'a')), QString(35, 'a'));
}

// The height A that the divider shares includes its 7-pixel band: the list starts at
// A / 7 x 4 and is at most A - 20, so the tabs keep A - D - 7, at least 13 pixels.
TEST(ProportionalSplitterTest, FourSeventhsOfTheHeightWithTheBandKeptOnResize) {
    uiApp();
    QWidget page;
    auto* splitter = new ui::ProportionalSplitter(&page);
    auto* list = new QWidget;
    auto* tabs = new QTabWidget;
    list->setMinimumHeight(ui::ProportionalSplitter::kMinimum);
    tabs->setMinimumHeight(ui::ProportionalSplitter::kMinimum - ui::ProportionalSplitter::kHandle);
    splitter->addWidget(list);
    splitter->addWidget(tabs);
    splitter->setGeometry(0, 0, 300, 707);
    page.show();
    // 707 / 7 = 101 in integer division, times 4 gives 404, and the tabs get 707 - 404 - 7 = 296.
    EXPECT_EQ(splitter->upperHeight(), 707 / 7 * 4);
    EXPECT_EQ(splitter->sizes().value(1), 707 - 404 - 7);
    splitter->resize(300, 357);  // about half the height: half the list
    // The upper share is taken again from the new height: 357 / 7 = 51, times 4 gives 204.
    EXPECT_EQ(splitter->upperHeight(), 204);
    // Requests are clamped to 20 through 357 - 20: 5 becomes 20 and 400 becomes 337, which leaves
    // the tabs 357 - 337 - 7 = 13.
    splitter->setUpperHeight(5);
    EXPECT_EQ(splitter->upperHeight(), 20);
    splitter->setUpperHeight(400);
    EXPECT_EQ(splitter->upperHeight(), 357 - 20);
    EXPECT_EQ(splitter->sizes().value(1), 13);
}

TEST(PictureButtonTest, ToolTipIsTheAccessibleNameAndOurPictureIsTheFallback) {
    uiApp();
    // No theme icon has this name, so the button has to use the picture from the resource path.
    ui::PictureButton button("Remove selected files from list", "no-such-theme-icon",
                             ":/icons/remove.xpm");
    EXPECT_EQ(button.accessibleName(), "Remove selected files from list");
    EXPECT_EQ(button.toolTip(), "Remove selected files from list");
    EXPECT_FALSE(button.icon().isNull());
    // A 16 by 16 picture in the disabled state is also available.
    EXPECT_FALSE(button.icon().pixmap(16, 16, QIcon::Disabled).isNull());
}

}  // namespace
