/*
 * Tests the converter page's explorer in two layers. First come the rules that need no widgets:
 * the visit history with its 301-entry cap, parsing the filter text and matching extensions,
 * joining paths, routing a path to a tree root, size text, and the tree-width rule. Then come
 * tests of the explorer built inside the window fixture, run against a folder tree created in a
 * temporary directory. The fixture's beeps and prompt record the commands the explorer refuses.
 * Loading into the page list may finish later, so tests wait through waitForRows.
 */
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "WindowFixture.h"
#include "support/WavWriter.h"
#include "ui/PictureButton.h"
#include "ui/explorer/Explorer.h"
#include "ui/explorer/ExplorerFilters.h"
#include "ui/explorer/ExplorerHistory.h"
#include "ui/explorer/ExplorerListView.h"
#include "ui/explorer/ExplorerPaths.h"
#include "ui/explorer/FolderListModel.h"
#include "ui/explorer/FolderTreeModel.h"

namespace fs = std::filesystem;
using testing_support::WindowTest;

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Returns the names in the explorer's list, in model row order.
QStringList listed(ui::Explorer& explorer) {
    QStringList out;
    for (int r = 0; r < explorer.listModel().rowCount(); ++r)
        out << explorer.listModel().row(r).name;
    return out;
}

// Creates or truncates the file and writes `bytes` copies of 'x', which gives each file a known
// size.
void touch(const fs::path& path, std::size_t bytes = 1) {
    std::ofstream(path) << std::string(bytes, 'x');
}

// --- the rules, without widgets ------------------------------------------------------------

TEST(ExplorerHistoryTest, BackTwiceAfterThreeFoldersShowsTheSecondThenTheFirst) {
    ui::ExplorerHistory history;
    EXPECT_FALSE(history.back());  // nothing to go back to
    history.add(0, "/A");
    // One entry is not enough to go back, because back needs an entry older than the current one.
    EXPECT_FALSE(history.back());
    EXPECT_EQ(history.size(), 1u);
    history.add(1, "/B");
    history.add(2, "/C");

    auto b = history.back();
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (ui::ExplorerHistory::Entry{1, "/B"}));
    history.add(b->filterIndex, b->path);  // showing B records it again
    auto a = history.back();
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (ui::ExplorerHistory::Entry{0, "/A"}));
    history.add(a->filterIndex, a->path);
    // Trace: [A, B, C]; back returns B and leaves [A]; adding B gives [A, B]; back returns A and
    // leaves []; adding A gives [A]. The result is one entry and nothing to go back to.
    EXPECT_EQ(history.size(), 1u);
    EXPECT_FALSE(history.canGoBack());
}

TEST(ExplorerHistoryTest, TheThreeHundredAndSecondFolderDropsTheOldest) {
    ui::ExplorerHistory history;
    // Adds 301 entries; the filter index cycles 1, 2, 0 so the entries are not all alike.
    for (int i = 1; i <= 301; ++i) history.add(i % 3, "/f" + QString::number(i));
    EXPECT_EQ(history.size(), 301u);
    EXPECT_EQ(history.entries().front().path, "/f1");
    // The 302nd entry evicts the oldest one, so the size stays 301 and the front moves from /f1 to
    // /f2.
    history.add(0, "/f302");
    EXPECT_EQ(history.size(), 301u);
    EXPECT_EQ(history.entries().front().path, "/f2");
    EXPECT_EQ(history.newest()->path, "/f302");
}

TEST(ExplorerFiltersTest, ReadsTheFilterTextAndMatchesLowerCasedExtensions) {
    // The text alternates description and patterns, separated by bars. "Bad" has empty patterns.
    // The empty pair "||" after "Any" ends reading, so "Never" never becomes an entry.
    const ui::ExplorerFilters filters = ui::ExplorerFilters::parse(
        "All supported Files (*.mp3;*.wav;)|*.mp3;*.wav;|MP3 (*.mp3)|*.mp3;|Bad||Any|*.*;||"
        "Never|*.x;|");
    EXPECT_EQ(filters.descriptions(),
              QStringList({"All supported Files (*.mp3;*.wav;)", "MP3 (*.mp3)", "Bad", "Any"}));

    struct Case {
        int index;
        const char* name;
        bool passes;
    };
    // Only the last extension counts, in any case, so "archive.mp3.gz" and "x.p3" fail. "Bad"
    // (index 2), with no patterns, and "*.*" pass every name. Indexes outside the list, -1 and 17,
    // also pass every name.
    const Case cases[] = {
        {0, "Song.MP3", true},  {0, "take.Wav", true}, {0, "notes.xyz", false},
        {0, "README", false},   {0, "x.p3", false},    {0, "archive.mp3.gz", false},
        {1, "a.wav", false},    {1, "a.mp3", true},    {2, "README", true},
        {2, "notes.xyz", true}, {3, "README", true},   {-1, "README", true},
        {17, "whatever", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filters.passes(c.index, c.name), c.passes) << c.index << " " << c.name;

    // Empty text yields the one default entry "All Files (*.*)", which passes everything.
    // Non-empty text that has no bar yields no entries at all.
    const ui::ExplorerFilters none = ui::ExplorerFilters::parse("");
    EXPECT_EQ(none.descriptions(), QStringList({"All Files (*.*)"}));
    EXPECT_TRUE(none.passes(0, "README"));
    EXPECT_TRUE(ui::ExplorerFilters::parse("no bar at all").entries().empty());
}

TEST(ExplorerPathsTest, JoinsRoutesAndWritesSizes) {
    using ui::explorer::joinPath;
    using ui::explorer::routeTo;
    // Joining to "/" adds no second slash, and an empty base returns the name alone.
    EXPECT_EQ(joinPath("/", "usr"), "/usr");
    EXPECT_EQ(joinPath("/home/me", "Music"), "/home/me/Music");
    EXPECT_EQ(joinPath("", "x"), "x");

    const std::vector<QString> roots = {"/", "/home/me", "/media/usb"};
    struct Case {
        const char* path;
        int root;
        QStringList components;
    };
    // The most specific root wins: "/home/me/Music/Rock" lies under both "/" and "/home/me" and
    // routes to root 1. Matching is case-sensitive and by whole names, a trailing slash is
    // ignored, and a relative or empty path gets root -1.
    const Case cases[] = {
        {"/home/me/Music/Rock", 1, {"Music", "Rock"}},
        {"/home/me/", 1, {}},
        {"/home/meat/x", 0, {"home", "meat", "x"}},  // a root is matched by whole names
        {"/Home/me/Music", 0, {"Home", "me", "Music"}},
        {"/media/usb", 2, {}},
        {"/", 0, {}},
        {"relative/path", -1, {}},
        {"", -1, {}},
    };
    for (const Case& c : cases) {
        const ui::explorer::TreeRoute route = routeTo(roots, c.path);
        EXPECT_EQ(route.root, c.root) << c.path;
        EXPECT_EQ(route.components, c.components) << c.path;
    }

    // Sizes are written in full past the 32-bit range: 2^31, and 5 << 40 = 5497558138880.
    EXPECT_EQ(ui::explorer::sizeText(0), "0");
    EXPECT_EQ(ui::explorer::sizeText(2147483647), "2147483647");
    EXPECT_EQ(ui::explorer::sizeText(2147483648LL), "2147483648");
    EXPECT_EQ(ui::explorer::sizeText(5LL << 40), "5497558138880");
}

TEST(ExplorerPathsTest, TreeWidthStartsAtAQuarterFollowsTheWidthAndKeepsItsMargins) {
    ui::explorer::TreeWidthRule rule;
    EXPECT_EQ(rule.resize(0), 0);  // nothing before the first real width
    // The first real width gives a quarter: 800 gives 200. Later widths keep the ratio: 200 × 400
    // / 800 = 100, then 100 × 1000 / 400 = 250.
    EXPECT_EQ(rule.resize(800), 200);
    EXPECT_EQ(rule.resize(400), 100);
    EXPECT_EQ(rule.resize(1000), 250);
    // place keeps a 20-pixel margin at each side of width 1000: 5 becomes 20, 990 becomes 980, and
    // 333 stays as it is.
    EXPECT_EQ(rule.place(5), 20);
    EXPECT_EQ(rule.place(990), 980);
    EXPECT_EQ(rule.place(333), 333);
    EXPECT_EQ(rule.resize(999), 332);  // 333 × 999 / 1000, truncated
    EXPECT_EQ(rule.resize(60), 20);    // 19.98 → within 20…40
    EXPECT_EQ(rule.resize(30), 20);    // the upper bound is under the lower one: 20
}

// --- the explorer in the converter page ----------------------------------------------------

class ExplorerTest : public WindowTest {
protected:
    // A tree under temp/root: A, B, C, Music/Rock with files, Empty; started on that root.
    void SetUp() override {
        // Builds the tree under temp/root, giving the files different sizes and types.
        WindowTest::SetUp();
        rootDir = temp.path() / "root";
        for (const char* folder : {"A", "B", "C", "Music/Rock", "Empty"})
            fs::create_directories(rootDir / folder);
        touch(rootDir / "Music/Rock/Song.MP3", 10);
        touch(rootDir / "Music/Rock/README", 3);
        touch(rootDir / "Music/Rock/notes.xyz");  // no media type has it
        testing_support::SineTone sine;
        // 4410 frames keeps the tone files short.
        sine.frames = 4410;
        ASSERT_TRUE(
            testing_support::writeSineWav((rootDir / "Music/Rock/take.wav").string(), sine));
        ASSERT_TRUE(testing_support::writeSineWav((rootDir / "Music/b.wav").string(), sine));
        open();
        // The only root is the temporary root, so the tree holds nothing else.
        explorer().start(path(""), audio().fileFilter(), {qs(rootDir.string())});
    }

    ui::Explorer& explorer() { return audio().explorer(); }
    // An empty string names the root itself.
    QString path(const std::string& below) const {
        return below.empty() ? qs(rootDir.string()) : qs((rootDir / below).string());
    }
    // Clears the selection and then selects each named row. NoUpdate moves the current index
    // without changing the selection, so the last matching row becomes current.
    void selectRows(const QStringList& names) {
        QItemSelectionModel* selection = explorer().list().selectionModel();
        selection->clear();
        for (int r = 0; r < explorer().listModel().rowCount(); ++r)
            if (names.contains(explorer().listModel().row(r).name)) {
                const QModelIndex index = explorer().listModel().index(r, 0);
                selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            }
    }
    bool waitForRows(int rows) {
        // Waits until the core is idle and the page's model has exactly `rows` rows, and fails on
        // timeout.
        return tickUntil([&] { return !core::isBusy() && audio().model().rowCount() == rows; });
    }

    fs::path rootDir;
};

TEST_F(ExplorerTest, StartsAtTheRootWithTheFiltersAndTheButtonsGreyed) {
    EXPECT_EQ(explorer().currentFolder(), path(""));
    // The root holds only folders, listed in name order.
    EXPECT_EQ(listed(explorer()), QStringList({"A", "B", "C", "Empty", "Music"}));
    EXPECT_EQ(explorer().filterBox().currentIndex(), 0);
    EXPECT_TRUE(explorer().filterBox().itemText(0).startsWith("All supported Files ("));
    // With a single visit there is nothing to go back to, and a root has no parent, so both
    // buttons start disabled.
    EXPECT_FALSE(explorer().backButton().isEnabled());
    EXPECT_FALSE(explorer().upButton().isEnabled());
    EXPECT_EQ(explorer().loadButton().accessibleName(), "Load Selected Files/Folders To List  ");
    EXPECT_EQ(explorer().filterBox().toolTip(), "Select Filters");
    EXPECT_EQ(explorer().listModel().headerData(0, Qt::Horizontal, Qt::DisplayRole), "File Name");
    EXPECT_EQ(explorer().list().columnWidth(0), 200);
    EXPECT_EQ(explorer().list().columnWidth(1), 80);

    auto menu = explorer().buildContextMenu();
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Load To List ");
    EXPECT_EQ(menu->defaultAction(), actions[0]);
    EXPECT_EQ(actions[1]->text(), "Back History");
    EXPECT_EQ(actions[2]->text(), "Level Up Folder");
    // Nothing is selected, there is nothing to go back to, and there is no parent, so every action
    // is disabled.
    for (QAction* action : actions)
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    explorer().load();
    // Load with nothing selected prompts a message instead of beeping; up and back only beep.
    EXPECT_EQ(prompt.messages, std::vector<std::string>({"Select items first"}));
    explorer().up();  // a root has no parent
    EXPECT_EQ(beeps.count(), 1);
    explorer().back();  // one visit only
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(ExplorerTest, BackTwiceAfterThreeFoldersShowsTheSecondThenTheFirst) {
    // Each showPath records a visit.
    for (const char* folder : {"A", "B", "C"}) explorer().showPath(path(folder));
    EXPECT_EQ(explorer().currentFolder(), path("C"));
    EXPECT_TRUE(explorer().backButton().isEnabled());
    EXPECT_TRUE(explorer().upButton().isEnabled());
    const std::size_t visits = explorer().history().size();

    explorer().back();
    EXPECT_EQ(explorer().currentFolder(), path("B"));
    explorer().back();
    EXPECT_EQ(explorer().currentFolder(), path("A"));
    // Each Back removed two visits and recorded the folder it shows.
    EXPECT_EQ(explorer().history().size(), visits - 2);
    EXPECT_EQ(explorer().history().newest()->path, path("A"));
    EXPECT_EQ(beeps.count(), 0);

    // Up from A reaches the root, which has no parent, so the Up button turns off again.
    explorer().up();
    EXPECT_EQ(explorer().currentFolder(), path(""));
    EXPECT_FALSE(explorer().upButton().isEnabled());
}

TEST_F(ExplorerTest, BackRestoresTheFilterOfTheVisit) {
    explorer().showPath(path("Music/Rock"));
    EXPECT_EQ(listed(explorer()), QStringList({"Song.MP3", "take.wav"}));
    // The library's own entry for MP3 files (not the first entry, which takes every type).
    const auto& entries = explorer().filters().entries();
    int mp3Entry = -1;
    // Skips entry 0 and takes the first entry whose patterns include "*.mp3;" but not "*.wav;".
    for (std::size_t i = 1; i < entries.size() && mp3Entry < 0; ++i)
        if (entries[i].patterns.find("*.mp3;") != std::string::npos &&
            entries[i].patterns.find("*.wav;") == std::string::npos)
            mp3Entry = int(i);
    ASSERT_GT(mp3Entry, 0);
    // Changing the filter lists the current folder again at once.
    explorer().filterBox().setCurrentIndex(mp3Entry);
    EXPECT_EQ(listed(explorer()), QStringList({"Song.MP3"}));
    const int mp3 = explorer().filterBox().currentIndex();
    explorer().showPath(path("Music"));
    EXPECT_EQ(listed(explorer()), QStringList({"Rock"}));  // b.wav is not an MP3

    // Back restores both the folder and the filter that was in use when that visit was recorded.
    explorer().back();
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));
    EXPECT_EQ(explorer().filterBox().currentIndex(), mp3);
    explorer().back();
    // The second back lands on Rock as it was first shown, with filter 0, so both files are listed
    // again.
    EXPECT_EQ(explorer().filterBox().currentIndex(), 0);
    EXPECT_EQ(listed(explorer()), QStringList({"Song.MP3", "take.wav"}));
}

TEST_F(ExplorerTest, PathComponentsCompareExactlyAndAMissingOneStopsTheTree) {
    explorer().showPath(path("A"));
    // The components are compared case-sensitively. The folder stays at A, but the tree is still
    // expanded down to Music, the part that matched.
    explorer().showPath(path("Music/rock"));  // the folder is "Rock"
    EXPECT_EQ(explorer().currentFolder(), path("A"));
    const QModelIndex music = explorer().treeModel().walk(path("Music")).items.back();
    EXPECT_TRUE(explorer().tree().isExpanded(music));

    // Missing deeper components also leave the folder unchanged, without a beep, while a trailing
    // slash is accepted.
    explorer().showPath(path("Music/Rock/Gone/Deeper"));
    EXPECT_EQ(explorer().currentFolder(), path("A"));
    explorer().showPath(path("Music/Rock/"));
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));
    EXPECT_EQ(beeps.count(), 0);

    // Each folder shown in the tree tells whether it can be expanded before it is.
    ui::FolderTreeModel& tree = explorer().treeModel();
    const QModelIndex root = tree.index(0, 0);
    EXPECT_TRUE(tree.hasChildren(tree.childNamed(root, "Music")));
    EXPECT_FALSE(tree.hasChildren(tree.childNamed(root, "Empty")));
    // Rock holds only files, so it reports no children: only subfolders count.
    EXPECT_FALSE(tree.hasChildren(music.model()->index(0, 0, music)));  // Rock
}

TEST_F(ExplorerTest, AFolderThatCannotBeListedShowsAnEmptyList) {
    explorer().showPath(path("Empty"));
    EXPECT_TRUE(listed(explorer()).isEmpty());
    // Known to the tree, gone from the disk.
    explorer().showPath(path("Music"));
    // Showing Music made the tree load Rock; Rock is removed only after that.
    fs::remove_all(rootDir / "Music/Rock");
    // A folder the tree still knows becomes current even though it is gone, and both its listing
    // and its tree children come out empty.
    explorer().showPath(path("Music/Rock"));
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));
    EXPECT_TRUE(listed(explorer()).isEmpty());
    EXPECT_EQ(explorer().treeModel().rowCount(explorer().tree().currentIndex()), 0);
}

TEST_F(ExplorerTest, DoubleClickOpensAFolderAndLoadsFiles) {
    explorer().showPath(path("Music"));
    // Double-clicking a folder row opens that folder and loads nothing.
    selectRows({"Rock"});
    explorer().doubleClick();
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));
    EXPECT_EQ(listed(explorer()), QStringList({"Song.MP3", "take.wav"}));
    EXPECT_EQ(audio().model().rowCount(), 0);

    // A file row: every selected row goes to the page's list; the folder is remembered.
    selectRows({"Song.MP3", "take.wav"});
    explorer().doubleClick();
    ASSERT_TRUE(waitForRows(2));
    // Column 7 of the page model holds the full path of each loaded file.
    EXPECT_EQ(audio().model().cell(0, 7), path("Music/Rock/Song.MP3"));
    EXPECT_EQ(audio().model().cell(1, 7), path("Music/Rock/take.wav"));
    // The folder the files came from is stored in the page setting _LoadPath.
    EXPECT_EQ(audio().pageSetting("_LoadPath"), path("Music/Rock"));

    // A selected folder loads everything in it that the page takes.
    explorer().up();
    // Live/x.wav is created after the listing, so loading a folder reads the disk at load time and
    // reaches into subfolders. This gives 4 rows: the earlier 2, plus b.wav and x.wav.
    selectRows({"Rock", "b.wav"});
    fs::create_directories(rootDir / "Music/Rock/Live");
    ASSERT_TRUE(testing_support::writeSineWav((rootDir / "Music/Rock/Live/x.wav").string(),
                                              testing_support::SineTone{}));
    explorer().load();
    ASSERT_TRUE(waitForRows(4));
    EXPECT_EQ(beeps.count(), 2);  // the two files already in the list
}

TEST_F(ExplorerTest, ADropOutsideThePageListBeepsAndLoadsNothing) {
    explorer().showPath(path("Music/Rock"));
    explorer().beginDrag();  // nothing selected: no drag
    EXPECT_FALSE(explorer().dragging());

    selectRows({"take.wav"});
    explorer().beginDrag();
    ASSERT_TRUE(explorer().dragging());
    // Dropping on the explorer's own tree is refused with a beep and ends the drag.
    explorer().dragOver(&explorer().tree());
    explorer().endDrag(&explorer().tree());
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(explorer().dragging());
    explorer().beginDrag();
    explorer().endDrag(nullptr);  // outside every window of the program
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(audio().model().rowCount(), 0);
    // Refused drops load nothing, so no load path is stored.
    EXPECT_TRUE(audio().pageSetting("_LoadPath").isEmpty());

    explorer().beginDrag();
    // A drop on the page list's viewport loads the dragged rows.
    explorer().endDrag(audio().list().viewport());
    ASSERT_TRUE(waitForRows(1));
    EXPECT_EQ(audio().model().cell(0, 7), path("Music/Rock/take.wav"));
    EXPECT_EQ(beeps.count(), 2);
}

TEST_F(ExplorerTest, RowsDraggedWithTheMouseLandOnThePageList) {
    window->show();
    audio().showLoadFiles();
    explorer().showPath(path("Music/Rock"));
    QCoreApplication::processEvents();
    ui::ExplorerListView& list = explorer().list();
    const QRect row = list.visualRect(explorer().listModel().index(1, 0));  // take.wav
    ASSERT_TRUE(row.isValid());
    QWidget* target = audio().list().viewport();
    // Maps the centre of the page list into window coordinates and then into the explorer list's
    // viewport, so events sent to that viewport end over the page list.
    const QPoint drop = target->mapTo(list.viewport()->window(), target->rect().center());
    const QPoint dropInList = list.viewport()->mapFrom(list.viewport()->window(), drop);

    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, row.center());
    // Moves in four equal steps from the row to the drop point.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(list.viewport(), row.center() + (dropInList - row.center()) * step / 4);
    EXPECT_TRUE(explorer().dragging());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, dropInList);
    EXPECT_FALSE(explorer().dragging());
    ASSERT_TRUE(waitForRows(1));
    EXPECT_EQ(audio().model().cell(0, 7), path("Music/Rock/take.wav"));
    EXPECT_EQ(beeps.count(), 0);
}

TEST_F(ExplorerTest, EveryCommandBeepsWhileTheProgramIsBusy) {
    explorer().showPath(path("Music/Rock"));
    explorer().showPath(path("Music"));
    selectRows({"b.wav"});
    const std::size_t visits = explorer().history().size();
    // While the core is busy, each of the seven commands below beeps once and changes nothing.
    core::setBusy(true);
    explorer().back();
    explorer().up();
    explorer().load();
    explorer().doubleClick();
    explorer().loadToList({"b.wav"});
    explorer().filterBox().setCurrentIndex(1);
    explorer().beginDrag();
    EXPECT_FALSE(explorer().dragging());
    EXPECT_EQ(beeps.count(), 7);
    // The filter change is undone, and the folder and history stay as they were.
    EXPECT_EQ(explorer().filterBox().currentIndex(), 0);
    EXPECT_EQ(explorer().currentFolder(), path("Music"));
    EXPECT_EQ(explorer().history().size(), visits);
    core::setBusy(false);
    // Clearing busy does not replay any refused command.
    EXPECT_EQ(audio().model().rowCount(), 0);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ExplorerTest, TheTreeTakesAQuarterOfTheWidthAndKeepsItsShare) {
    ui::Explorer e(audio());  // a window of its own, at the sizes the test gives
    e.start(path(""), "", {path("")});
    e.resize(800, 300);
    e.show();
    QCoreApplication::processEvents();
    // 800 / 4 = 200; after the resize, 400 keeps the quarter share at 100.
    EXPECT_EQ(e.splitter().sizes().value(0), 200);
    e.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(e.splitter().sizes().value(0), 100);
    emit e.splitter().splitterMoved(2, 1);  // a drag to 2 pixels
    // A drag to 2 pixels is raised to the 20-pixel margin.
    EXPECT_EQ(e.splitter().sizes().value(0), 20);
}

TEST_F(ExplorerTest, TheStoredLoadPathOpensAtStart) {
    explorer().showPath(path("Music/Rock"));
    selectRows({"take.wav"});
    explorer().load();
    ASSERT_TRUE(waitForRows(1));
    // Destroys the window so that the reopened page has to read the stored _LoadPath.
    window.reset();
    core::setBusy(true);
    open();  // the system's roots; the folder lies under "/"
    // The reopened explorer starts at the stored load path rather than at a root.
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));
    EXPECT_EQ(listed(explorer()), QStringList({"Song.MP3", "take.wav"}));
}

// Volumes mounted and unmounted while the program runs come and go among the system's roots,
// after "/" and the home folder in name order; what the tree has open elsewhere stays open.
TEST_F(ExplorerTest, MountedVolumesComeAndGoAmongTheRoots) {
    std::vector<QString> mounted{path("C")};
    // The lambda reads `mounted` by reference, so the test changes the mounts by assigning that
    // vector and calling mountsChanged.
    explorer().setMountList([&] { return mounted; });
    // Without explicit roots, the roots are "/", then the home folder unless it is "/", then the
    // mounted volumes.
    explorer().start(path("Music/Rock"), audio().fileFilter());
    ui::FolderTreeModel& tree = explorer().treeModel();
    std::vector<QString> fixed{"/"};
    if (QDir::homePath() != "/") fixed.push_back(QDir::homePath());
    auto roots = [&](std::vector<QString> volumes) {
        std::vector<QString> all = fixed;
        all.insert(all.end(), volumes.begin(), volumes.end());
        return all;
    };
    EXPECT_EQ(tree.rootPaths(), roots({path("C")}));
    // A persistent index follows the "/" row while volume rows are inserted and removed.
    const QPersistentModelIndex slash = tree.index(0, 0);
    ASSERT_TRUE(explorer().tree().isExpanded(slash));
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));

    // A stick and a second disk arrive: both are listed, in name order, nothing else moves.
    mounted = {path("C"), path("A"), path("Music")};
    explorer().mountsChanged();
    EXPECT_EQ(tree.rootPaths(), roots({path("A"), path("C"), path("Music")}));
    EXPECT_TRUE(slash.isValid() && explorer().tree().isExpanded(slash));
    EXPECT_EQ(explorer().currentFolder(), path("Music/Rock"));

    // The folder shown on a volume, and the volume goes: the tree shows another item and
    // the list follows it; nothing of the volume is left.
    explorer().showPath(path("Music"));
    // The volumes sort as A, C, Music, so Music comes after the fixed roots plus two: for example,
    // row 4 when there are two fixed roots.
    const int musicRoot = int(fixed.size()) + 2;
    ASSERT_EQ(explorer().tree().currentIndex(), tree.index(musicRoot, 0));
    explorer().tree().expand(tree.index(musicRoot, 0));
    explorer().showPath(path("Music/Rock"));
    ASSERT_EQ(explorer().tree().currentIndex().parent(), tree.index(musicRoot, 0));
    // Removing Music takes the current folder with it, and C goes at the same time.
    mounted = {path("A")};
    explorer().mountsChanged();
    EXPECT_EQ(tree.rootPaths(), roots({path("A")}));
    EXPECT_TRUE(explorer().tree().currentIndex().isValid());
    // The item now shown has been recorded as the newest visit, and it is not on the removed
    // volume.
    EXPECT_EQ(explorer().history().newest()->path, explorer().currentFolder());
    EXPECT_NE(explorer().history().newest()->path, path("Music/Rock"));
    explorer().back();  // the history may name the volume's folders: no harm
    explorer().up();

    // Every volume gone; the roots given by a caller never follow the mounts.
    mounted = {};
    explorer().mountsChanged();
    EXPECT_EQ(tree.rootPaths(), roots({}));
    explorer().start(path(""), "", {path("")});
    mounted = {path("A")};
    explorer().mountsChanged();
    // Roots given explicitly to start stay exactly as given when mounts change.
    EXPECT_EQ(tree.rootPaths(), std::vector<QString>{path("")});
}

}  // namespace
