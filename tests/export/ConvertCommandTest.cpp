/*
 * Runs the converter program as a child process in a temporary folder and checks its exit status,
 * its printed report, the files it writes and the settings it stores. Before each test the fixture
 * writes a stereo tone.wav and a mono mono/tone.wav. run hands the arguments, the folder and an
 * optional command prefix to runConverter, whose result carries status, out and err. Usage errors
 * must exit with 2 and failed conversions with 1. The last test forks and execs the program
 * itself, so that it can send signals while an output is being written and then check that no
 * partial file remains.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Settings.h"
#include "export/ListFile.h"
#include "support/ConverterRun.h"
#include "support/CoverReader.h"
#include "support/MediaProbe.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using Result = testing_support::ConverterRun;
using testing_support::fileContent;

// What the first audio stream of an output should be: codec, rate, channels.
struct AudioInfo {
    // The codec as the probe names it, such as "pcm_s16le" or "flac".
    std::string codec;
    int rate = 0;
    int channels = 0;
};

// Mono or stereo samples of the tone in the test's folder.
testing_support::SineTone toneOf(int channels) {
    testing_support::SineTone sine;
    // 22050 frames are the half second that the length checks expect at 44100 Hz.
    sine.frames = 22050;
    sine.channels = channels;
    return sine;
}

// The report of one converted file "tone", as the dialog shows it.
bool isSingleFileReport(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() != 6) return false;
    const std::string& done = lines[1];
    const std::string head = "File 'tone' completed in ", tail = " seconds";
    if (!done.starts_with(head) || !done.ends_with(tail)) return false;
    const std::string number = done.substr(head.size(), done.size() - head.size() - tail.size());
    const auto dot = number.find('.');
    if (dot == std::string::npos || dot == 0 || number.size() - dot != 3) return false;
    return lines[0] == "Report:" && lines[2].empty() &&
           lines[3] == "Files Converted successful: 1/1" &&
           lines[4] == "Files Not Converted: 0/1" && lines[5].empty();
}

class ConvertCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing_support::writeSineWav(dir.file("tone.wav"), toneOf(2)));
        fs::create_directories(dir.file("mono"));
        ASSERT_TRUE(testing_support::writeSineWav(dir.file("mono/tone.wav"), toneOf(1)));
    }

    // rezevud-convert in the test's folder; `asUser` runs it as another user.
    Result run(const std::vector<std::string>& args, const std::string& asUser = {}) {
        // REZEVUD_CONVERT is the program's path; asUser is a command prefix placed before it, and
        // the tests also use it for prlimit.
        return testing_support::runConverter(REZEVUD_CONVERT, dir.path().string(), args, asUser);
    }

    // The settings file that the tests seed and read, under the test folder's config directory.
    std::string settingsFile() { return dir.file("config") + "/Doduraz/rezevud.ini"; }

    TempDir dir;
};

TEST_F(ConvertCommandTest, HelpVersionAndUsageErrors) {
    Result help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: rezevud-convert"), std::string::npos);
    EXPECT_EQ(run({"-h"}).status, 0);
    Result version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("rezevud-convert 1.")) << version.out;

    // Unknown options or values, options that do not fit the chosen format, values out of the
    // range the program accepts, no input, and no output folder given or stored.
    const std::vector<std::vector<std::string>> usageErrors = {
        {"--bogus", "tone.wav"},
        {"--format=alac", "tone.wav"},
        {"--format=flac", "--compression-level=9", "--output=o", "tone.wav"},
        {"--format=flac", "--compression-level=-1", "--output=o", "tone.wav"},
        {"--format=mp3", "--compression-level=5", "--output=o", "tone.wav"},
        {"--format=opus", "--bitrate=320", "--output=o", "tone.wav"},
        {"--format=opus", "--rate=44100", "--output=o", "tone.wav"},
        {"--format=flac", "--bitrate=128", "--output=o", "tone.wav"},
        {"--format=flac", "--rate=44000", "--output=o", "tone.wav"},
        {"--format", "mp3", "--bitrate=100", "--output=o", "tone.wav"},
        {"--format=wav", "--bitrate=192", "--output=o", "tone.wav"},
        {"--format=mp3", "--rate=22050", "--output=o", "tone.wav"},
        {"--format=wav", "--rate=44000", "--output=o", "tone.wav"},
        {"--format=wma", "--codec=LAME", "--output=o", "tone.wav"},
        {"--channels=3", "tone.wav"},
        {"--priority=turbo", "tone.wav"},
        {"--overwrite=maybe", "tone.wav"},
        {"--output=o"},                // no input
        {"--format=wav", "tone.wav"},  // no output folder anywhere
    };
    // Each case must exit with 2, point to --help, and create no output folder "o".
    for (const auto& args : usageErrors) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("o")));
    }
}

// Each case adds an output folder, --overwrite=always because the cases share one folder and some
// share file names, and an input that may be the "mono" folder.
TEST_F(ConvertCommandTest, EveryFormatConvertsAndReportsAsTheDialog) {
    struct Case {
        std::vector<std::string> options;
        const char* file;
        AudioInfo expected;
        const char* input = "tone.wav";
        // Positive values check both the decoded sample count over the rate and the container's
        // duration against 0.5 seconds.
        double lengthTolerance = 0;  // seconds off the half second the tone lasts; 0: unchecked
    };
    const Case cases[] = {
        {{"--format=mp3", "--bitrate=128"}, "tone.mp3", {"mp3", 44100, 2}},
        {{"--format=wav", "--rate=22050", "--channels=1"}, "tone.wav", {"pcm_s16le", 22050, 1}},
        {{"--format=aiff"}, "tone.aif", {"pcm_s16be", 44100, 2}},
        {{"--format=wma", "--codec=Windows Media Audio 1"}, "tone.wma", {"wmav1", 44100, 2}},
        // FLAC keeps the input's rate and channels unless told otherwise.
        {{"--format=flac", "--compression-level=8"},
         "tone.flac",
         {"flac", 44100, 1},
         "mono",
         0.0001},
        {{"--format=flac", "--compression-level=0", "--rate=22050", "--channels=2"},
         "tone.flac",
         {"flac", 22050, 2},
         "mono",
         0.001},
        // Opus resamples to 48 kHz and keeps the channels; within one 20 ms frame.
        {{"--format=opus"}, "tone.opus", {"opus", 48000, 1}, "mono", 0.02},
        {{"--format=opus", "--bitrate=64", "--codec=Opus"},
         "tone.opus",
         {"opus", 48000, 2},
         "tone.wav",
         0.02},
        {{"--format=ogg", "--priority=very-low"}, "tone.ogg", {"vorbis", 44100, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.push_back("--output=" + dir.file("out"));
        args.push_back("--overwrite=always");
        args.push_back(c.input);
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << c.file << r.out << r.err;
        EXPECT_TRUE(isSingleFileReport(r.out)) << r.out;
        const testing_support::Probe info =
            testing_support::probe(dir.file("out") + "/Unknown artist/Unknown album/" + c.file);
        EXPECT_EQ(info.audioCodec, c.expected.codec) << c.file;
        EXPECT_EQ(info.sampleRate, c.expected.rate) << c.file;
        EXPECT_EQ(info.channels, c.expected.channels) << c.file;
        if (c.lengthTolerance > 0) {
            EXPECT_NEAR(double(info.decodedSamples) / info.sampleRate, 0.5, c.lengthTolerance);
            EXPECT_NEAR(info.duration, 0.5, c.lengthTolerance);
        }
    }
    // The last run's choices are the program's stored choices.
    core::Settings settings(settingsFile());
    EXPECT_EQ(settings.settingInt("exportFormat"), 4);
    EXPECT_EQ(settings.setting("exportPriority"), "Very low");
}

TEST_F(ConvertCommandTest, AFilesOwnCoverGoesIntoEveryFormatThatHoldsOne) {
    const std::string picture = dir.file("cover.jpg");
    ASSERT_TRUE(testing_support::writePicture(picture, 64, 48));
    // Builds song.flac from the tone with the JPEG as its attached picture.
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -i " + testing_support::shellQuote(dir.file("tone.wav")) +
                     " -i " + testing_support::shellQuote(picture) +
                     " -map 0 -map 1 -c:v copy -disposition:v attached_pic " +
                     testing_support::shellQuote(dir.file("song.flac")))
                        .c_str()),
        0);
    const std::string bytes = fileContent(picture);
    // Each format writes into its own folder, so the only regular file found below it is that
    // format's output.
    for (const char* format : {"mp3", "wav", "aiff", "wma", "ogg", "flac", "opus"}) {
        SCOPED_TRACE(format);
        const std::string out = dir.file(std::string("out-") + format);
        Result r = run({std::string("--format=") + format, "--output=" + out, "song.flac"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        fs::path file;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) file = entry.path();
        const auto cover = testing_support::embeddedCover(file.string(), dir.path().string());
        // The WAV output is expected to carry no picture.
        if (std::string(format) == "wav") {
            EXPECT_FALSE(cover.found) << file;
            continue;
        }
        ASSERT_TRUE(cover.found) << file << "\n" << cover.readerOutput;
        EXPECT_TRUE(cover.bytes == bytes) << file;
        EXPECT_EQ(cover.type, 3) << file;
    }
}

TEST_F(ConvertCommandTest, StoredSettingsAreTheDefaults) {
    {
        core::Settings settings(settingsFile());
        settings.writeInt("Settings", "exportFormat", 2);
        settings.writeString("Settings", "Audio_SavePath", dir.file("saved"));
    }
    // With only an input given, the stored format and save path decide the output: tone.aif in the
    // saved folder.
    Result r = run({"tone.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("saved") + "/Unknown artist/Unknown album/tone.aif"));
}

TEST_F(ConvertCommandTest, FoldersAndListFilesGiveTheRows) {
    // A folder with a subfolder, an upper-case extension and a file of an unknown type.
    fs::create_directories(dir.file("music/sub"));
    fs::copy_file(dir.file("tone.wav"), dir.file("music/a.wav"));
    fs::copy_file(dir.file("tone.wav"), dir.file("music/sub/B.WAV"));
    std::ofstream(dir.file("music/notes.unknownext")) << "not media";

    namespace lf = exporter::listfile;
    // A list file with one ticked row carrying tags and one unticked row.
    lf::List list{lf::kAudioType,
                  {{true, {"05", "Artist", "Listed", "Album", "Genre", "", dir.file("tone.wav")}},
                   {false, {"06", "Artist", "Unticked", "Album", "", "", dir.file("tone.wav")}}}};
    std::ofstream listOut(dir.file("my.vovaru"), std::ios::binary);
    lf::writeList(listOut, list);
    listOut.close();

    Result r = run({"--format=wav", "--output=" + dir.file("out"), "music", "my.vovaru"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::set<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(dir.file("out"))) {
        if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir.file("out")).string());
    }
    // The folder gives a.wav and B.wav, the latter with a lower-case extension; the unknown-type
    // file is skipped without failing, the ticked list row goes under its tags, and the unticked
    // one is not converted.
    EXPECT_EQ(files, (std::set<std::string>{"Unknown artist/Unknown album/a.wav",
                                            "Unknown artist/Unknown album/B.wav",
                                            "Artist/Album/05 Listed.wav"}));
    EXPECT_NE(r.out.find("Files Converted successful: 3/3"), std::string::npos) << r.out;
}

TEST_F(ConvertCommandTest, FailuresGiveExitStatusOne) {
    // A text file posing as WAV fails in the engine, while tone.wav still converts.
    std::ofstream(dir.file("broken.wav")) << "this is not a wave file";
    Result r = run({"--format=wav", "--output=" + dir.file("out"), "tone.wav", "broken.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR:   converting file 'broken':   "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Files Converted successful: 1/2"), std::string::npos);
    EXPECT_NE(r.out.find("Files Not Converted: 1/2"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("out") + "/Unknown artist/Unknown album/broken.wav"));

    // Missing and unsupported inputs are named and fail the run; the rest is converted.
    std::ofstream(dir.file("notes.unknownext")) << "text";
    // Missing and unsupported inputs are named on stderr and do not become rows, so the summary
    // shows 1/1.
    r = run({"--format=wav", "--output=" + dir.file("out2"), "missing.wav", "notes.unknownext",
             "tone.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("notes.unknownext"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Files Converted successful: 1/1"), std::string::npos) << r.out;

    // An output folder that cannot be made: nothing runs.
    std::ofstream(dir.file("plain")) << "x";
    r = run({"--format=wav", "--output=" + dir.file("plain") + "/out", "tone.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error creating directory '" + dir.file("plain") + "/out'"),
              std::string::npos)
        << r.err;
}

TEST_F(ConvertCommandTest, BlockedArtistFolderFailsTheFile) {
    // A file where the artist folder belongs stops the writes the way a read-only folder does,
    // also for root.
    fs::create_directories(dir.file("out"));
    // A regular file named like the artist folder blocks creating it.
    std::ofstream(dir.file("out") + "/Unknown artist") << "in the way";
    Result r = run({"--format=wav", "--output=" + dir.file("out"), "tone.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR:   converting file 'tone':   "), std::string::npos) << r.out;
    EXPECT_EQ(fileContent(dir.file("out") + "/Unknown artist"), "in the way");
}

TEST_F(ConvertCommandTest, ReadOnlyOutputFolderFailsEveryFile) {
    fs::create_directories(dir.file("locked"));
    // Read and execute only, so no file can be created in the folder.
    fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    // Permissions do not bind root: root runs the program as "nobody", who may read the input
    // and keep settings but not write into the locked folder.
    std::string asUser;
    if (geteuid() == 0) {
        if (std::system("setpriv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
        // As root, runs the program as uid and gid 65534 with no groups. The test folder and
        // config are opened to everyone, and tone.wav is made readable by others.
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(dir.path(), fs::perms::all);
        fs::create_directories(dir.file("config"));
        fs::permissions(dir.file("config"), fs::perms::all);
        fs::permissions(dir.file("tone.wav"), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
    }
    Result r = run({"--format=wav", "--output=" + dir.file("locked"), "tone.wav"}, asUser);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("ERROR:   converting file 'tone':   "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Files Not Converted: 1/1"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(dir.file("locked")));
}

TEST_F(ConvertCommandTest, OverwriteNeverAndAlways) {
    const std::string target = dir.file("out") + "/Unknown artist/Unknown album/tone.wav";
    fs::create_directories(fs::path(target).parent_path());
    std::ofstream(target) << "old";
    // Without a terminal the default is never.
    for (const char* option : {"--overwrite=never", "--format=wav"}) {
        Result r = run({"--format=wav", option, "--output=" + dir.file("out"), "tone.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("ERROR:   converting file 'tone':   Not overwriting"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(fileContent(target), "old");
    }
    Result r =
        run({"--format=wav", "--overwrite=always", "--output=" + dir.file("out"), "tone.wav"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(testing_support::probe(target).audioCodec, "pcm_s16le");
}

TEST_F(ConvertCommandTest, AFullDiskFailsTheFileAndLeavesNothing) {
    // Ten seconds of WAV against a file-size limit of 64 KiB: the writes fail as on a full disk.
    testing_support::SineTone sine;
    // Ten seconds at 44100 Hz is 441000 frames, well above 64 KiB of samples even at one byte
    // each.
    sine.frames = 10 * 44100;
    ASSERT_TRUE(testing_support::writeSineWav(dir.file("long.wav"), sine));
    Result r =
        run({"--format=wav", "--output=" + dir.file("out"), "long.wav"}, "prlimit --fsize=65536 ");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("ERROR:   converting file 'long':   Error while writing the output file: "
                         "File too large"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Files Not Converted: 1/1"), std::string::npos) << r.out;
    // The album folder stays, but neither the output nor any temporary file remains in it.
    EXPECT_TRUE(fs::is_empty(dir.file("out") + "/Unknown artist/Unknown album"));
}

TEST_F(ConvertCommandTest, AFolderConvertedIntoItselfKeepsItsFiles) {
    // A folder that an earlier run filled, converted again into itself, overwriting.
    const std::string album = dir.file("music") + "/Unknown artist/Unknown album";
    fs::create_directories(album);
    fs::copy_file(dir.file("tone.wav"), album + "/tone.wav");
    Result r =
        run({"--format=wav", "--overwrite=always", "--output=" + dir.file("music"), "music"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(
        r.out.find("ERROR:   converting file 'tone':   The output file is the input file itself"),
        std::string::npos)
        << r.out;
    // The input is unchanged and is still the only entry in its folder.
    EXPECT_EQ(fileContent(album + "/tone.wav"), fileContent(dir.file("tone.wav")));
    EXPECT_EQ(std::distance(fs::directory_iterator(album), fs::directory_iterator()), 1);
}

TEST_F(ConvertCommandTest, NamesWithAColonAreLocalFiles) {
    // A colon in the name must not make it a URL-like input; the output name has it replaced by a
    // dot.
    fs::copy_file(dir.file("tone.wav"), dir.file("Intro:Live.wav"));
    Result r = run({"--format=wav", "--output=" + dir.file("out"), "Intro:Live.wav"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(
        testing_support::probe(dir.file("out") + "/Unknown artist/Unknown album/Intro.Live.wav")
            .audioCodec,
        "pcm_s16le");
}

// True once process `pid` has a file open in `folder` (its output, named or not) holding data.
bool writingInto(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.starts_with(folder + "/") && fs::file_size(fd.path(), ec) > 0 && !ec)
            return true;
    }
    return false;
}

// A signal that ends the program mid-file leaves neither the output nor its temporary, even one
// that cannot be caught.
TEST_F(ConvertCommandTest, SignalsThatEndTheProgramLeaveNoPartialFile) {
    testing_support::SineTone sine;
    // Two minutes of tone, so the program is still writing when the signals come.
    sine.frames = 120 * 44100;
    ASSERT_TRUE(testing_support::writeSineWav(dir.file("long.wav"), sine));
    enum class End { Signal, Exit, Either };
    struct Case {
        const char* name;
        std::vector<int> signals;
        End end;
    };
    const Case cases[] = {
        {"SIGTERM", {SIGTERM}, End::Signal},
        {"SIGHUP", {SIGHUP}, End::Signal},
        {"SIGKILL", {SIGKILL}, End::Signal},
        {"Ctrl-C once", {SIGINT}, End::Exit},
        // The first may have ended the job before the second arrives.
        {"Ctrl-C twice", {SIGINT, SIGINT}, End::Either},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.file("out" + std::to_string(++number));
        const std::string folder = out + "/Unknown artist/Unknown album";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child silences its standard streams, uses the test's config folder, drops
            // DISPLAY and execs the program; _exit keeps a failed exec from running the parent's
            // exit handlers.
            const int devnull = ::open("/dev/null", O_RDWR);
            dup2(devnull, 0), dup2(devnull, 1), dup2(devnull, 2);
            setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
            unsetenv("DISPLAY");
            execl(REZEVUD_CONVERT, REZEVUD_CONVERT, "--format=mp3", ("--output=" + out).c_str(),
                  dir.file("long.wav").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Mid-file: the output being written holds encoded audio.
        bool writing = false;
        // Polls up to 2000 times at 5 ms, about 10 seconds, until the output holds encoded audio.
        for (int i = 0; i < 2000 && !(writing = writingInto(child, folder)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(writing);
        for (int signal : c.signals) {
            // Signals are sent 2 ms apart, so Ctrl-C twice can arrive after the first has already
            // ended the job.
            kill(child, signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // bySignal only counts termination by the last signal sent.
        const bool bySignal = WIFSIGNALED(status) && WTERMSIG(status) == c.signals.back();
        const bool byExit = WIFEXITED(status) && WEXITSTATUS(status) == 1;
        if (c.end == End::Signal) EXPECT_TRUE(bySignal) << status;
        if (c.end == End::Exit) EXPECT_TRUE(byExit) << status;
        if (c.end == End::Either) EXPECT_TRUE(bySignal || byExit) << status;
        // The album folder was written into, so it exists; it must now hold no output and no
        // temporary file.
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

}  // namespace
