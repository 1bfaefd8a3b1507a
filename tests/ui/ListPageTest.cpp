#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include "WindowFixture.h"
#include "export/ListFile.h"
#include "support/WavWriter.h"
#include "ui/ItemEditor.h"
#include "ui/ItemListView.h"

namespace fs = std::filesystem;
using testing_support::ScriptedDialogs;
using testing_support::WindowTest;

namespace {

void writeTone(const std::string& path) {
    testing_support::SineTone sine;
    sine.frames = 4410;
    ASSERT_TRUE(testing_support::writeSineWav(path, sine));
}

QStringList column(const ui::ItemListModel& model, int c) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) out << model.cell(r, c);
    return out;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Limits the size of every file the process writes while it lives; writes past it fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// The top row of every page: three 120-pixel buttons side by side, then 10 pixels before
// Remove, Edit and Play, and Pause and Stop right after Play.
TEST_F(WindowTest, TheTopRowKeepsItsTenPixelGaps) {
    open(true);
    window->resize(1000, 700);
    QCoreApplication::processEvents();
    for (int p = 0; p < window->pageCount(); ++p) {
        window->selectPage(p);
        ui::ListPage* page = window->page(p);
        QCoreApplication::processEvents();
        page->layout()->activate();
        std::map<QString, int> x;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            x[b->accessibleName()] = b->mapTo(page, QPoint(0, 0)).x();
        const int left = x["Select All"];
        const std::pair<const char*, int> offsets[] = {{"Deselect All", 120},
                                                       {"Invert Selection", 240},
                                                       {"Remove selected files from list", 370},
                                                       {"Edit item", 400},
                                                       {"Play", 430},
                                                       {"Pause", 450},
                                                       {"Stop", 470}};
        for (const auto& [name, offset] : offsets)
            EXPECT_EQ(x[name] - left, offset) << name << " on page " << p;
    }
}

TEST_F(WindowTest, DropsWalkFoldersTestExtensionsAndRefuseDuplicates) {
    open();
    fs::create_directories(temp.path() / "music/deep/er");
    writeTone(temp.file("music/a.wav"));
    writeTone(temp.file("music/deep/B.WAV"));  // upper-case extension
    writeTone(temp.file("music/deep/er/c.wav"));
    std::ofstream(temp.file("music/notes.xyz")) << "not audio";
    std::ofstream(temp.file("music/noextension")) << "x";
    std::ofstream(temp.file("broken.wav")) << "not a wave at all";  // unreadable: still a row
    writeTone(temp.file("single.wav"));

    addAndWait({qs(temp.file("music")), qs(temp.file("broken.wav"))});
    ui::ItemListModel& model = audio().model();
    EXPECT_EQ(column(model, 7),
              QStringList({qs(temp.file("music/a.wav")), qs(temp.file("music/deep/B.WAV")),
                           qs(temp.file("music/deep/er/c.wav")), qs(temp.file("broken.wav"))}));
    EXPECT_EQ(beeps.count(), 0);
    // Tags were read off the user-interface thread: a file without tags is titled by its name.
    EXPECT_EQ(column(model, 3), QStringList({"a", "B", "c", "broken"}));
    EXPECT_FALSE(model.cell(0, 6).isEmpty());
    EXPECT_EQ(model.tickedCount(), 4);
    EXPECT_EQ(window->statusText(3), "Loading files informations");

    // The same file twice in one drop and once more: one row, one beep per refusal.
    addAndWait({qs(temp.file("single.wav")), qs(temp.file("single.wav"))});
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(beeps.count(), 1);
    addAndWait({qs(temp.file("music/a.wav"))});
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(WindowTest, ADroppedLinkStandsForItsTarget) {
    open();
    fs::create_directories(temp.path() / "real");
    writeTone(temp.file("real/song.wav"));
    fs::create_symlink(temp.path() / "real/song.wav", temp.path() / "shortcut.wav");
    fs::create_symlink(temp.path() / "real", temp.path() / "folder-link");

    // Dropped through the view as a file manager drops: text/uri-list.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(qs(temp.file("shortcut.wav")))});
    window->show();
    QWidget* viewport = audio().list().viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(tickUntil([&] { return !core::isBusy(); }));
    const QString target = qs(fs::canonical(temp.path() / "real/song.wav").string());
    EXPECT_EQ(column(audio().model(), 7), QStringList({target}));

    // The link to its folder leads to the same file: refused as a duplicate.
    addAndWait({qs(temp.file("folder-link"))});
    EXPECT_EQ(audio().model().rowCount(), 1);
    EXPECT_EQ(beeps.count(), 1);
}

TEST_F(WindowTest, DropsWhileBusyBeepAndAddNothing) {
    open();
    writeTone(temp.file("a.wav"));
    ui::beginWait();
    audio().list().dropPaths({qs(temp.file("a.wav"))});
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(audio().model().rowCount(), 0);
    ui::endWait();
}

TEST_F(WindowTest, AFolderThatCannotBeListedAddsNothingAndSaysNothing) {
    if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
    open();
    fs::create_directories(temp.path() / "closed");
    writeTone(temp.file("closed/a.wav"));
    ::chmod(temp.file("closed").c_str(), 0);
    addAndWait({qs(temp.file("closed"))});
    ::chmod(temp.file("closed").c_str(), 0755);
    EXPECT_EQ(audio().model().rowCount(), 0);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(WindowTest, ContextMenuGreyRulesAndRemoveFile) {
    open();
    ui::ItemListView& view = audio().list();
    auto states = [&] {
        std::string s;
        std::unique_ptr<QMenu> menu = view.buildContextMenu();
        for (QAction* a : menu->actions()) s += a->isEnabled() ? '1' : '0';
        EXPECT_EQ(menu->defaultAction()->text(), "Edit");
        return s;
    };
    EXPECT_EQ(states(), "00000");
    std::vector<ui::ItemListModel::Row> rows(3);
    for (int i = 0; i < 3; ++i) rows[i].texts[6] = QString("/r%1.wav").arg(i);
    audio().model().appendRows(std::move(rows));
    EXPECT_EQ(states(), "01110");
    view.selectionModel()->select(audio().model().index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(audio().model().index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(states(), "11111");
    std::unique_ptr<QMenu> menu = view.buildContextMenu();
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Edit", "Play", "Pause", "Stop", "Remove  File"}));
    menu->actions().back()->trigger();  // removes only the first highlighted row
    EXPECT_EQ(column(audio().model(), 7), QStringList({"/r0.wav", "/r2.wav"}));

    ui::beginWait();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
    QApplication::sendEvent(view.viewport(), &event);
    EXPECT_EQ(beeps.count(), 1);
    ui::endWait();
}

TEST_F(WindowTest, TickActionsAndBusyCheckBoxes) {
    open();
    std::vector<ui::ItemListModel::Row> rows(3);
    rows[1].tick = ui::ItemListModel::Tick::Unticked;
    rows[2].tick = ui::ItemListModel::Tick::None;  // a row without check state
    audio().model().appendRows(std::move(rows));
    auto ticks = [&] {
        std::string s;
        for (int r = 0; r < audio().model().rowCount(); ++r)
            s += "UTN"[int(audio().model().tick(r))];
        return s;
    };
    EXPECT_EQ(audio().model().tickedCount(), 2);  // a row without state counts
    audio().invertSelection();
    EXPECT_EQ(ticks(), "UTU");
    audio().invertSelection();
    EXPECT_EQ(ticks(), "TUT");
    audio().deselectAll();
    EXPECT_EQ(ticks(), "UUU");
    audio().selectAll();
    EXPECT_EQ(ticks(), "TTT");
    EXPECT_EQ(beeps.count(), 0);

    // While busy: the actions and a click on a check box only beep.
    window->show();
    ui::beginWait();
    audio().deselectAll();
    audio().clearList();
    ui::ItemListView& view = audio().list();
    const QRect cell = view.visualRect(audio().model().index(0, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ticks(), "TTT");
    EXPECT_EQ(beeps.count(), 3);
    ui::endWait();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ticks(), "UTT");

    audio().removeSelected();
    EXPECT_EQ(ticks(), "U");
}

TEST_F(WindowTest, SortingByEachKindOfColumn) {
    open();
    // The locale's order, whatever the machine's language is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const char* titles[] = {"beta", "Alpha", "alpha", "Beta", "gamma"};
    std::vector<ui::ItemListModel::Row> rows(5);
    for (int i = 0; i < 5; ++i) {
        rows[i].texts[2] = titles[i];
        rows[i].texts[0] = QString::number(i);
        rows[i].texts[6] = QString("/%1").arg(i);
        if (i % 2) rows[i].tick = ui::ItemListModel::Tick::Unticked;
    }
    audio().model().appendRows(std::move(rows));
    ui::ItemListView& view = audio().list();

    view.clickColumn(3);  // first click: ascending, case-sensitive: lower case first
    EXPECT_EQ(column(audio().model(), 3), QStringList({"alpha", "Alpha", "beta", "Beta", "gamma"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), 3);
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    view.clickColumn(3);
    EXPECT_EQ(column(audio().model(), 3), QStringList({"gamma", "Beta", "beta", "Alpha", "alpha"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    // Column 0 by tick: unticked first; rows of equal ticks keep their order.
    view.clickColumn(0);
    EXPECT_EQ(column(audio().model(), 3), QStringList({"Beta", "Alpha", "gamma", "beta", "alpha"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), 0);
    // Each column keeps its own direction: column 3 was last descending, so ascending now.
    view.clickColumn(3);
    EXPECT_EQ(column(audio().model(), 3).first(), "alpha");
    view.clickColumn(1);
    EXPECT_EQ(column(audio().model(), 1), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(beeps.count(), 0);

    ui::beginWait();
    view.clickColumn(1);
    EXPECT_EQ(column(audio().model(), 1), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), 1);
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(beeps.count(), 1);
    ui::endWait();
    QLocale::setDefault(QLocale::system());
}

TEST_F(WindowTest, ListSaveAndLoadThroughTheDialogs) {
    open();
    ScriptedDialogs dialogs;
    std::vector<ui::ItemListModel::Row> rows(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 7; ++c) rows[r].texts[c] = QString("r%1c%2 ü").arg(r).arg(c + 1);
    rows[1].tick = ui::ItemListModel::Tick::Unticked;
    audio().model().appendRows(std::move(rows));
    const std::vector<exporter::listfile::ListRow> saved = audio().model().listRows();

    const QString path = qs(temp.file("lists/mine.vovaru"));
    fs::create_directories(temp.path() / "lists");
    dialogs.answer = path;
    window->saveList(false);  // no list path yet: the dialog
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0], "save Save List |  | Audio List files (*.vovaru) | vovaru");
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(audio().listPath(), path);
    EXPECT_EQ(settings->getString("Settings", "Audio_SaveListPath"), temp.file("lists"));

    window->saveList(false);  // now straight to the list path
    EXPECT_EQ(dialogs.asked.size(), 1);

    // New List, then Open List.
    audio().clearList();
    EXPECT_TRUE(audio().listPath().isEmpty());
    window->openListDialog();
    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[1],
              "open Open List |  | All List files (*.vovaru *.viruv);;Audio List files "
              "(*.vovaru);;Generic List files (*.viruv);;All files (*.*)");
    EXPECT_EQ(audio().model().listRows(), saved);
    EXPECT_EQ(audio().listPath(), path);
    EXPECT_EQ(settings->getString("Settings", "Audio_LoadListPath"), temp.file("lists"));
    EXPECT_TRUE(prompt.messages.empty());

    // Loading into a page that has rows fails and leaves it empty.
    EXPECT_EQ(audio().loadListFile(path), -1);
    EXPECT_EQ(audio().model().rowCount(), 0);
}

TEST_F(WindowTest, ListFilesGoToThePageOfTheirType) {
    open(true);
    auto write = [&](const std::string& name, const std::string& type) {
        std::ofstream out(temp.file(name), std::ios::binary);
        exporter::listfile::ListRow row;
        row.texts[6] = "/x.wav";
        exporter::listfile::writeList(out, {type, {row}});
        return qs(temp.file(name));
    };
    // "viruv" belongs to the converter even though the CD page comes first.
    EXPECT_EQ(window->openList(write("g.viruv", "viruv")), 1);
    EXPECT_EQ(window->tabs().currentIndex(), 1);
    EXPECT_EQ(audio().model().rowCount(), 1);
    window->selectPage(0);
    EXPECT_EQ(window->openList(write("a.vovaru", "vovaru")), 1);
    EXPECT_EQ(window->tabs().currentIndex(), 1);

    EXPECT_EQ(window->openList(write("u.lst", "unknown")), 0);
    EXPECT_EQ(window->openList(qs(temp.file("missing.vovaru"))), -1);

    // A malformed file: "Error while loading list" and an empty page.
    std::string bytes;
    {
        std::ifstream in(temp.file("a.vovaru"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(temp.file("cut.vovaru"), std::ios::binary) << bytes.substr(0, bytes.size() - 6);
    ScriptedDialogs dialogs;
    dialogs.answer = qs(temp.file("cut.vovaru"));
    window->openListDialog();
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Error while loading list"});
    EXPECT_EQ(audio().model().rowCount(), 0);
    dialogs.answer = qs(temp.file("u.lst"));
    window->openListDialog();
    EXPECT_EQ(prompt.messages.back(), "Error: unknown format list");
}

TEST_F(WindowTest, AFailedSaveLeavesTheFileOnDiskAsItWas) {
    open();
    std::ofstream(temp.file("old.vovaru")) << "old";
    std::vector<ui::ItemListModel::Row> rows(3);
    for (auto& row : rows) row.texts[6] = "/a/file/name/long/enough/to/pass/the/limit.wav";
    audio().model().appendRows(std::move(rows));
    audio().setListPath(qs(temp.file("old.vovaru")));
    {
        // Every file this process writes stops at 64 bytes, for root as for anyone.
        FileSizeLimit limit(64);
        window->saveList(false);
    }
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Error while saving list"});
    std::ifstream in(temp.file("old.vovaru"));
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old");
    for (const auto& entry : fs::directory_iterator(temp.path()))  // no file left over
        EXPECT_TRUE(entry.path().filename() == "old.vovaru" ||
                    entry.path().filename() == "settings.ini")
            << entry.path();
}

TEST_F(WindowTest, OutputFolderIsProbedWithTest) {
    open();
    ScriptedDialogs dialogs;
    fs::create_directories(temp.path() / "out");
    dialogs.answer = qs(temp.file("out"));
    audio().selectDirectory();
    EXPECT_EQ(audio().outputFolder(), qs(temp.file("out")));
    EXPECT_EQ(settings->getString("Settings", "Audio_SavePath"), temp.file("out"));
    EXPECT_FALSE(fs::exists(temp.path() / "out/test"));
    EXPECT_EQ(dialogs.asked.back(), "folder Save to directory | ");  // the field was empty

    // A "test" of the user's own is neither taken for a probe failure nor removed.
    fs::create_directories(temp.path() / "own/test");
    dialogs.answer = qs(temp.file("own"));
    audio().selectDirectory();
    EXPECT_EQ(audio().outputFolder(), qs(temp.file("own")));
    EXPECT_TRUE(fs::exists(temp.path() / "own/test"));
    EXPECT_EQ(fs::directory_iterator(temp.path() / "own", {})->path().filename(), "test");

    // A folder that takes no new entry, for root as for anyone.
    dialogs.answer = "/proc/self";
    audio().selectDirectory();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "/proc/self\nThis directory is ReadOnly");
    EXPECT_EQ(prompt.captions[0], "Invalid directory");
    EXPECT_EQ(audio().outputFolder(), qs(temp.file("own")));
}

TEST_F(WindowTest, EditItemNeedsAHighlightedRowAndAppliesTheFields) {
    open();
    audio().editItem();
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"Select an item first"});

    writeTone(temp.file("tone.wav"));
    std::vector<ui::ItemListModel::Row> rows(2);
    rows[1].texts = {"01", "A", "T", "Al", "G", "00:00:01", qs(temp.file("tone.wav"))};
    audio().model().appendRows(std::move(rows));
    audio().list().selectRow(1);
    QString info;
    QTimer::singleShot(0, [&] {
        auto* editor = qobject_cast<ui::ItemEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->windowTitle(), "Edit item");
        EXPECT_EQ(editor->field(2)->text(), "A");
        EXPECT_EQ(editor->field(1)->text(), "01");
        info = editor->infoText();
        editor->field(3)->setText("New title");
        editor->field(5)->setText("Jazz");
        editor->apply();
    });
    audio().editItem();
    EXPECT_TRUE(info.contains("Audio")) << info.toStdString();
    EXPECT_EQ(column(audio().model(), 3), QStringList({"", "New title"}));
    EXPECT_EQ(column(audio().model(), 5), QStringList({"", "Jazz"}));
    EXPECT_EQ(prompt.messages.size(), 1u);
}

TEST_F(WindowTest, BoxesWriteIntoEveryRow) {
    open();
    audio().model().appendRows(std::vector<ui::ItemListModel::Row>(3));
    audio().artistBox()->setText("Someone");
    audio().applyToAll(audio().artistBox(), 2);
    audio().genreBox()->setText("Folk");
    audio().applyToAll(audio().genreBox(), 5);
    EXPECT_EQ(column(audio().model(), 2), QStringList({"Someone", "Someone", "Someone"}));
    EXPECT_EQ(column(audio().model(), 5), QStringList({"Folk", "Folk", "Folk"}));
    audio().clearList();
    EXPECT_TRUE(audio().artistBox()->text().isEmpty());
}

}  // namespace
