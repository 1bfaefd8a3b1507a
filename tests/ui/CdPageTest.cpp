#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "WindowFixture.h"
#include "cd/CdaInput.h"
#include "cd/DiscImageFixture.h"
#include "core/Obj.h"
#include "export/ExportFormats.h"
#include "export/ListFile.h"
#include "media/CoverStore.h"
#include "media/DriveChangeFlags.h"
#include "media/MediaAudioCDInfo.h"
#include "media/TrackPath.h"
#include "support/CoverReader.h"
#include "support/LoopbackLookups.h"
#include "support/LoopbackServer.h"
#include "ui/CdPage.h"
#include "ui/CoverViewer.h"
#include "ui/DriveWatcher.h"
#include "ui/export/ExportDialog.h"

using testing_support::LoopbackServer;
using testing_support::processUntil;

namespace {

std::vector<unsigned char> jpegBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return {data.begin(), data.end()};
}

// MusicBrainz naming every two-track disc "MB Album" by "MB Artist", and the Cover Art
// Archive's front picture (600 x 450) unless `withCover` is off.
struct Lookups {
    std::atomic<bool> withCover{true};
    LoopbackServer server{[this](const LoopbackServer::Request& r) { return answer(r); }};

    static std::string track(int n) {
        return "<track id=\"t" + std::to_string(n) + "\"><position>" + std::to_string(n) +
               "</position><title>MB Song " + std::to_string(n) +
               "</title><length>0</length></track>";
    }

    LoopbackServer::Reply answer(const LoopbackServer::Request& r) {
        LoopbackServer::Reply reply;
        const std::string target = r.target();
        if (target.rfind("/ws/2/discid/", 0) == 0) {
            reply.data = LoopbackServer::httpResponse(
                "<metadata><disc id=\"d\"><release-list count=\"1\"><release id=\"rel-1\">"
                "<title>x</title></release></release-list></disc></metadata>");
        } else if (target.rfind("/ws/2/release/rel-1?", 0) == 0) {
            reply.data = LoopbackServer::httpResponse(
                "<metadata><release id=\"rel-1\"><title>MB Album</title><artist-credit>"
                "<name-credit><artist id=\"a\"><name>MB Artist</name></artist></name-credit>"
                "</artist-credit><medium-list count=\"1\"><medium><track-list count=\"2\">" +
                track(1) + track(2) + "</track-list></medium></medium-list></release></metadata>");
        } else if (target.rfind("/release/rel-1/front", 0) == 0 && withCover) {
            const std::vector<unsigned char> jpeg = jpegBytes(600, 450);
            reply.data = LoopbackServer::httpResponse(std::string(jpeg.begin(), jpeg.end()),
                                                      "200 OK", "Content-Type: image/jpeg\r\n");
        } else {
            reply.data = LoopbackServer::httpResponse("", "404 Not Found");
        }
        return reply;
    }
};

class CdPageTest : public testing_support::WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        media::driveChangeFlags::clearAll();
    }

    // A two-track image; each test's own lengths keep the process-wide disc cache apart.
    std::string image(const std::string& name, int firstSectors) {
        const std::string folder = temp.file(name);
        std::filesystem::create_directories(folder);
        return cdtest::makeDiscImage(folder, {{firstSectors}, {120}}).cue;
    }

    // The window with the real CD page, the lookups on loopback and these images remembered.
    void openWith(const std::vector<std::string>& images) {
        testing_support::storeLoopbackLookups(*settings, lookups->server);
        std::string joined;
        for (const std::string& i : images) joined += i + "\n";
        settings->writeString("Settings", ui::CdPage::kImagesKey, joined);
        window = std::make_unique<ui::MainWindow>(
            *settings, 29, [](core::Settings& s) { return std::make_unique<ui::CdPage>(s); });
        window->stopTicking();
        window->tick();
        ASSERT_EQ(window->findPage("CDAudio"), 0);
        // The first regular tick scans; the scan ends with the wait.
        window->tick();
        ASSERT_TRUE(tickUntil([&] { return !core::isBusy(); }));
    }

    ui::CdPage& cd() { return *static_cast<ui::CdPage*>(window->page(0)); }

    int entryOf(const std::string& drive) {
        QComboBox* list = cd().driveList();
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).startsWith(QString::fromStdString(drive + "/"))) return i;
        return -1;
    }

    // Extracts the chosen disc's two tracks in `format` into `out` through the job dialog.
    bool extractBoth(const std::string& out, int format) {
        std::filesystem::create_directories(out);
        cd().setOutputFolder(QString::fromStdString(out));
        settings->writeInt("Settings", "exportFormat", format);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<ui::ExportDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            processUntil([&] { return dialog->runner().pagesFilled(); });
            QTest::mouseClick(dialog->convertButton(), Qt::LeftButton);
            ran = processUntil([&] { return !dialog->runner().running(); }, 60000);
            EXPECT_TRUE(dialog->reportBox()->toPlainText().contains("successful: 2/2"))
                << dialog->reportBox()->toPlainText().toStdString();
            dialog->closeButton()->click();
        });
        cd().convertButton()->click();
        return ran;
    }

    // The user picks an entry; true when the disc's rows, boxes and cover answer have arrived.
    bool choose(const std::string& drive) {
        const int at = entryOf(drive);
        if (at < 0) return false;
        cd().driveList()->setCurrentIndex(at);
        emit cd().driveList()->activated(at);
        return readDone();
    }

    // The page thread ends after its last message (the cover's); one tick takes one message.
    bool readDone() {
        if (!tickUntil([&] {
                return !core::isBusy() && !cd().threadBusy() && cd().model().rowCount() == 2;
            }))
            return false;
        for (int i = 0; i < 8; ++i) window->tick();
        return !cd().currentDiscId().empty();
    }

    std::unique_ptr<Lookups> lookups = std::make_unique<Lookups>();
};

TEST_F(CdPageTest, ScanListsImagesAndReadingFillsRowsBoxesAndCover) {
    const std::string good = image("good", 200);
    const std::string broken = image("broken", 201);
    std::filesystem::remove(std::filesystem::path(broken).replace_extension(".bin"));
    const std::string gone = temp.file("gone/never.cue");
    openWith({broken, good, gone});

    ASSERT_GE(entryOf(broken), 0);
    QComboBox* list = cd().driveList();
    EXPECT_EQ(list->itemText(entryOf(broken)), QString::fromStdString(broken + "/Not Audio CD!"));
    EXPECT_EQ(list->itemText(entryOf(gone)), QString::fromStdString(gone + "/Not Audio CD!"));
    EXPECT_EQ(list->itemText(entryOf(good)), QString::fromStdString(good + "/MB Album"));
    EXPECT_EQ(list->toolTip(), "Select CD Drive");

    // The remembered index 0 is not an audio CD: nothing is read, the page waits for the user.
    if (entryOf(broken) == 0) {
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_EQ(cd().model().rowCount(), 0);
    }

    ASSERT_TRUE(choose(good));
    EXPECT_EQ(cd().model().cell(0, 1), "01");
    EXPECT_EQ(cd().model().cell(0, 2), "MB Artist");
    EXPECT_EQ(cd().model().cell(1, 3), "MB Song 2");
    EXPECT_EQ(cd().model().cell(1, 4), "MB Album");
    EXPECT_EQ(cd().model().cell(1, 7), QString::fromStdString(media::trackPath(good, 2)));
    EXPECT_EQ(cd().albumBox()->text(), "MB Album");
    EXPECT_EQ(cd().artistBox()->text(), "MB Artist");
    EXPECT_EQ(cd().yearLabel()->text(), "");
    ASSERT_TRUE(cd().showsCover());
    EXPECT_EQ(cd().cover()->pictureWidth(), 600);
    EXPECT_EQ(cd().cover()->pictureHeight(), 450);
    EXPECT_EQ(window->statusText(3), "");

    // Choosing a disc that cannot be read puts the selection back and reads nothing.
    const int goodAt = list->currentIndex();
    list->setCurrentIndex(entryOf(broken));
    emit list->activated(entryOf(broken));
    EXPECT_EQ(list->currentIndex(), goodAt);
    EXPECT_FALSE(core::isBusy());
}

TEST_F(CdPageTest, NoCoverShowsThePlaceholderAndSaysSoAndStaleCoversAreIgnored) {
    lookups->withCover = false;
    const std::string good = image("nocover", 210);
    openWith({good});
    ASSERT_TRUE(choose(good));
    EXPECT_FALSE(cd().showsCover());
    EXPECT_FALSE(cd().cover()->isEmpty()) << "the placeholder is shown";
    EXPECT_EQ(window->statusText(3), QString::fromStdString("Album art not found for " + good));

    // A cover for a disc that is no longer shown changes nothing; one for this disc shows.
    cd().endpoint().post("another-disc", "SET_COVER", msg::Payload::bytes(jpegBytes(40, 40)));
    cd().endpoint().post(cd().currentDiscId(), "SET_COVER",
                         msg::Payload::bytes({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}));
    window->tick();
    window->tick();
    EXPECT_FALSE(cd().showsCover());
    EXPECT_FALSE(cd().cover()->isEmpty());
    cd().endpoint().post(cd().currentDiscId(), "SET_COVER", msg::Payload::bytes(jpegBytes(40, 30)));
    window->tick();
    EXPECT_TRUE(cd().showsCover());
    EXPECT_EQ(cd().cover()->pictureWidth(), 40);

    // Without a cover of the disc, no Folder.jpg is made of the placeholder.
    cd().endpoint().post(cd().currentDiscId(), "SET_COVER");
    window->tick();
    const std::string out = temp.file("out-none");
    std::filesystem::create_directories(out);
    cd().endpoint().post(out, "END_CONVERSION");
    window->tick();
    EXPECT_FALSE(std::filesystem::exists(out + "/Folder.jpg"));
}

TEST_F(CdPageTest, ExtractWritesTheTracksAndFolderJpgTwoHundredPixelsWide) {
    cd::registerCdInput();  // as the program does at start-up
    const std::string good = image("extract", 220);
    openWith({good});
    ASSERT_TRUE(choose(good));
    ASSERT_TRUE(cd().showsCover());

    const std::string out = temp.file("out");
    ASSERT_TRUE(extractBoth(out, exporter::kWav));

    const std::string folder = out + "/MB Artist/MB Album";
    ASSERT_TRUE(tickUntil([&] { return std::filesystem::exists(folder + "/Folder.jpg"); }, 3000))
        << [&] {
               std::string all;
               for (const auto& e : std::filesystem::recursive_directory_iterator(out))
                   all += e.path().string() + "\n";
               return all;
           }();
    int wavs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        wavs += entry.path().extension() == ".wav";
    EXPECT_EQ(wavs, 2);
    QImageReader reader(QString::fromStdString(folder + "/Folder.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(200, 150));
}

// Without a network, a disc named only by its CD-Text is extracted into the performer's and
// album's folders the page shows, also for a track whose CD-Text names no performer.
TEST_F(CdPageTest, ACdTextOnlyDiscIsExtractedIntoItsPerformerAndAlbum) {
    cd::registerCdInput();
    cdtest::CdTextEncoder text;
    text.add(0x80, {"Night Album", "Opening", "Closing Time"});
    text.add(0x81, {"The Players", "The Players", ""});
    const std::string folder = temp.file("cdtext");
    std::filesystem::create_directories(folder);
    const std::string disc = cdtest::makeDiscImage(folder, {{235}, {120}}, text.bytes(false)).cue;
    const int closedPort = [] {
        LoopbackServer gone([](const LoopbackServer::Request&) { return LoopbackServer::Reply{}; });
        return gone.port();
    }();
    testing_support::storeLoopbackLookups(*settings, lookups->server);
    settings->writeString("Settings", "Reachability_Host",
                          "127.0.0.1:" + std::to_string(closedPort));
    settings->writeString("Settings", ui::CdPage::kImagesKey, disc + "\n");
    window = std::make_unique<ui::MainWindow>(
        *settings, 29, [](core::Settings& s) { return std::make_unique<ui::CdPage>(s); });
    window->stopTicking();
    window->tick();
    window->tick();
    ASSERT_TRUE(tickUntil([&] { return !core::isBusy(); }));
    ASSERT_TRUE(choose(disc));
    EXPECT_EQ(cd().albumBox()->text(), "Night Album");
    EXPECT_EQ(cd().artistBox()->text(), "The Players");
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(cd().model().cell(row, 2), "The Players") << row;
        EXPECT_EQ(cd().model().cell(row, 4), "Night Album") << row;
    }

    const std::string out = temp.file("out-cdtext");
    ASSERT_TRUE(extractBoth(out, exporter::kWav));
    EXPECT_TRUE(std::filesystem::exists(out + "/The Players/Night Album/01 Opening.wav"));
    EXPECT_TRUE(std::filesystem::exists(out + "/The Players/Night Album/02 Closing Time.wav"));
    EXPECT_FALSE(std::filesystem::exists(out + "/The Players/Unknown album"));
}

// The cover the page shows goes into each extracted file as the lookup served it.
TEST_F(CdPageTest, ExtractedFlacTracksCarryTheShownCover) {
    cd::registerCdInput();
    const std::string good = image("extract-flac", 225);
    openWith({good});
    ASSERT_TRUE(choose(good));
    ASSERT_TRUE(cd().showsCover());

    const std::string out = temp.file("out-flac");
    ASSERT_TRUE(extractBoth(out, exporter::kFlac));

    const std::vector<unsigned char> served = jpegBytes(600, 450);
    int tracks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out + "/MB Artist/MB Album")) {
        if (entry.path().extension() != ".flac") continue;
        ++tracks;
        const auto cover =
            testing_support::embeddedCover(entry.path().string(), temp.path().string());
        ASSERT_TRUE(cover.found) << entry.path() << "\n" << cover.readerOutput;
        EXPECT_TRUE(cover.bytes == std::string(served.begin(), served.end())) << entry.path();
        EXPECT_EQ(cover.width, 600);
        EXPECT_EQ(cover.height, 450);
    }
    EXPECT_EQ(tracks, 2);
}

TEST_F(CdPageTest, CdListRoundTripNeedsNoNetworkAndBadFilesLoadNothing) {
    const std::string good = image("list", 230);
    openWith({good});
    ASSERT_TRUE(choose(good));
    ASSERT_TRUE(cd().showsCover());
    cd().genreBox()->setText("Jazz");
    cd().model().setTick(1, ui::ItemListModel::Tick::Unticked);
    const QString path = QString::fromStdString(temp.file("disc.dadizev"));
    ASSERT_EQ(cd().saveListFile(path), 1);
    const std::string id = cd().currentDiscId();

    lookups.reset();  // no network from here on
    media::coverStore::clear();
    cd().clearList();
    ASSERT_EQ(cd().model().rowCount(), 0);
    ASSERT_FALSE(cd().showsCover());
    ASSERT_EQ(window->openList(path), 1);
    EXPECT_EQ(cd().model().rowCount(), 2);
    EXPECT_EQ(cd().model().cell(1, 3), "MB Song 2");
    EXPECT_EQ(cd().model().tickedCount(), 1);
    EXPECT_EQ(cd().albumBox()->text(), "MB Album");
    EXPECT_EQ(cd().genreBox()->text(), "Jazz");
    EXPECT_EQ(cd().currentDiscId(), id);
    EXPECT_TRUE(cd().showsCover());
    EXPECT_EQ(cd().cover()->pictureWidth(), 600);

    // Files that lie or end early load nothing and leave the page empty.
    std::ifstream in(path.toStdString(), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), {});
    std::ostringstream lying;
    exporter::listfile::writeField(lying, "dadizev");
    exporter::listfile::writeField(lying, id);
    exporter::listfile::writeField(lying, "999999");
    lying << "short";
    const std::string bad[] = {whole.substr(0, whole.size() / 2), lying.str()};
    for (const std::string& bytes : bad) {
        const std::string file = temp.file("bad.dadizev");
        std::ofstream(file, std::ios::binary) << bytes;
        cd().clearList();
        EXPECT_EQ(window->openList(QString::fromStdString(file)), -1);
        EXPECT_EQ(cd().model().rowCount(), 0);
        EXPECT_TRUE(cd().albumBox()->text().isEmpty());
        EXPECT_FALSE(cd().showsCover());
    }

    // A disc in no drive.
    std::ostringstream other;
    exporter::listfile::writeCdList(other,
                                    {"NoSuchDiscIdentifier-------", {}, "A", "B", "", "", {}});
    const std::string file = temp.file("other.dadizev");
    std::ofstream(file, std::ios::binary) << other.str();
    cd().clearList();
    prompt.messages.clear();
    EXPECT_EQ(window->openList(QString::fromStdString(file)), -1);
    EXPECT_EQ(prompt.messages, std::vector<std::string>{"The cd must be inserted!"});
    EXPECT_EQ(cd().model().rowCount(), 0);
}

TEST_F(CdPageTest, CommandLineAndDroppedCueSheetsSelectTheirImage) {
    const std::string first = image("first", 240);
    const std::string second = image("second", 241);
    const std::string third = image("third", 242);
    openWith({first});
    ASSERT_EQ(cd().model().rowCount(), 2) << "the only image is read after the scan";

    // "-CDAudio IMAGE.cue" handed to the running window.
    cd().endpoint().post(second, "COMMAND_LINE");
    ASSERT_TRUE(tickUntil([&] {
        return !core::isBusy() && cd().currentDrive() == second && cd().model().rowCount() == 2 &&
               cd().model().cell(0, 7).toStdString() == media::trackPath(second, 1);
    }));
    EXPECT_EQ(cd().driveList()->currentIndex(), entryOf(second));

    // A dropped sheet is added, remembered and selected; other dropped files are not taken.
    cd().dropFiles({QString::fromStdString(third), QString::fromStdString(temp.file("x.wav"))});
    ASSERT_TRUE(tickUntil(
        [&] {
            return !core::isBusy() && cd().currentDrive() == third && cd().model().rowCount() == 2;
        },
        5000))
        << cd().currentDrive() << " " << cd().discImages().join(",").toStdString() << " "
        << cd().driveList()->count();
    EXPECT_EQ(cd().discImages(),
              (QStringList{QString::fromStdString(first), QString::fromStdString(second),
                           QString::fromStdString(third)}));
    core::Settings reread(temp.file("settings.ini"));
    EXPECT_EQ(reread.getString("Settings", ui::CdPage::kImagesKey),
              first + "\n" + second + "\n" + third + "\n");
}

// A disc image whose data goes away: the media change asks for a scan, which lists it as no
// audio CD and empties the page; the drive watch notices the change by itself.
TEST_F(CdPageTest, AVanishedImageIsScannedAgainAsNotAudio) {
    const std::string good = image("vanish", 250);
    openWith({good});
    ASSERT_EQ(cd().model().rowCount(), 2);

    std::atomic<int> polls{0};
    ui::DriveWatcher watcher;
    watcher.setExtraDrives([&] {
        ++polls;
        return cd().imagePaths();
    });
    std::vector<std::pair<bool, QString>> changes;
    QObject::connect(&watcher, &ui::DriveWatcher::mediaChanged,
                     [&](bool arrived, const QString& drive) {
                         changes.emplace_back(arrived, drive);
                         window->mediaChanged(arrived, drive.toStdString());
                     });
    watcher.start();
    ASSERT_TRUE(processUntil([&] { return polls.load() >= 2; }));  // the baseline is taken
    std::filesystem::remove(std::filesystem::path(good).replace_extension(".bin"));
    std::filesystem::remove(good);
    ASSERT_TRUE(processUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes.front(), std::make_pair(false, QString::fromStdString(good)));
    ASSERT_TRUE(tickUntil([&] {
        return !core::isBusy() && !cd().threadBusy() && cd().driveList()->count() > 0 &&
               entryOf(good) >= 0 &&
               cd().driveList()->itemText(entryOf(good)).endsWith("/Not Audio CD!");
    }));
    EXPECT_EQ(cd().model().rowCount(), 0);
    EXPECT_TRUE(cd().albumBox()->text().isEmpty());
}

TEST_F(CdPageTest, EveryControlOfThePageHasAnAccessibleName) {
    openWith({});
    for (QWidget* w : cd().findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<ui::CoverViewer*>(w);
        if (control && w->isVisibleTo(&cd())) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    }
    EXPECT_EQ(cd().convertButton()->text(), "Extract");
    EXPECT_EQ(cd().convertButton()->toolTip(), "Convert selected files");

    // The year is heard as it reads, described as the year; so is every other label.
    auto record = std::make_unique<media::MediaAudioCDInfo>();
    record->year = "1999";
    cd().endpoint().post("disc", "SET_CD_INFO", msg::Payload::own(std::move(record)));
    window->tick();
    EXPECT_EQ(cd().yearLabel()->text(), "1999");
    EXPECT_EQ(testing_support::heardAs(&cd(), "Year"), "1999");
    EXPECT_EQ(testing_support::unheardLabels(window.get()), QStringList());
}

// While the program is busy a click on the drive list beeps and the list stays closed.
TEST_F(CdPageTest, TheDriveListBeepsAndStaysClosedWhileBusy) {
    const std::string good = image("busy", 240);
    openWith({good});
    window->show();
    QComboBox* list = cd().driveList();
    core::setBusy(true);
    beeps.reset();
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(list->view()->isVisible());
    core::setBusy(false);
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_TRUE(processUntil([&] { return list->view()->isVisible(); }, 3000));
    list->hidePopup();
    EXPECT_EQ(beeps.count(), 1);
}

// The output folder, Clear List and Extract follow the page's bottom edge (10 pixels above
// it) when there is room under the boxes, and stay under the boxes when there is not.
TEST(CdPageLayoutTest, TheLowerGroupFollowsTheBottomEdgeWhenThereIsRoom) {
    testing_support::uiApp();
    testing_support::TempDir temp;
    core::Settings settings(temp.file("settings.ini"));
    ui::CdPage page(settings);
    page.show();
    for (const int height : {1000, 900}) {
        page.resize(900, height);
        page.layout()->activate();
        const QRect extract(page.convertButton()->mapTo(&page, QPoint(0, 0)),
                            page.convertButton()->size());
        EXPECT_EQ(height - (extract.bottom() + 1), 10) << height;
    }
    page.resize(900, 420);
    page.layout()->activate();
    const int genreBottom = page.genreBox()->mapTo(&page, QPoint(0, page.genreBox()->height())).y();
    const int labelTop = [&] {
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->text() == "Save to directory") return l->mapTo(&page, QPoint(0, 0)).y();
        return -1;
    }();
    EXPECT_GE(labelTop - genreBottom, 10);
    EXPECT_LT(labelTop - genreBottom, 30);
}

TEST(CoverViewerTest, LongerSideFillsTheControlCentredAndClipped) {
    struct Case {
        QSize client, picture;
        QRect drawn;
    };
    const Case cases[] = {
        {{150, 150}, {500, 500}, {0, 0, 150, 150}},
        {{300, 100}, {400, 200}, {0, -25, 300, 150}},
        {{300, 100}, {200, 400}, {75, -100, 150, 300}},
        {{210, 210}, {600, 450}, {0, 26, 210, 157}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::CoverViewer::drawnRect(c.client, c.picture), c.drawn)
            << c.client.width() << "x" << c.client.height();

    // Painted: the light-grey ground where the picture does not reach.
    testing_support::uiApp();
    ui::CoverViewer viewer;
    viewer.resize(300, 100);
    ASSERT_TRUE(viewer.loadFromBytes(jpegBytes(200, 400)));
    QImage shot(300, 100, QImage::Format_RGB32);
    shot.fill(Qt::black);
    viewer.render(&shot);
    EXPECT_EQ(shot.pixelColor(10, 50), QColor(245, 245, 245));
    EXPECT_GT(shot.pixelColor(150, 50).red(), 150);
    EXPECT_LT(shot.pixelColor(150, 50).green(), 80);
}

TEST(CoverViewerTest, LoadsAndSavesAsJpegOfTheGivenWidth) {
    testing_support::uiApp();
    testing_support::TempDir dir;
    ui::CoverViewer viewer;
    EXPECT_TRUE(viewer.loadFromResource(ui::CoverViewer::kPlaceholder));
    EXPECT_FALSE(viewer.loadFromBytes({'G', 'I', 'F', '?'}));
    EXPECT_TRUE(viewer.isEmpty());
    EXPECT_FALSE(viewer.save(dir.file("none.jpg"), 200));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.jpg")));
    EXPECT_FALSE(viewer.loadFromResource(":/no/such/picture.png"));

    ASSERT_TRUE(viewer.loadFromBytes(jpegBytes(600, 450)));
    ASSERT_TRUE(viewer.save(dir.file("Folder.jpg"), 200));
    QImageReader reader(QString::fromStdString(dir.file("Folder.jpg")));
    EXPECT_EQ(reader.size(), QSize(200, 150));
    ASSERT_TRUE(viewer.loadFromFile(QString::fromStdString(dir.file("Folder.jpg"))));
    EXPECT_EQ(viewer.pictureWidth(), 200);
}

}  // namespace
