/*
 * Checks how a parsed command line is turned into the list of files to write, with one plan for
 * each input in the order given. The tests fill a CommandLine by hand, pass it to PlanOutputs and
 * compare the paths in the returned plans, so no audio is read. Paths that were not asked for stay
 * unset in a plan, and requests that cannot be met must throw UsageError. ViewIndexFile is asked
 * separately, as the index belongs to the whole run and not to one input.
 */
#include <gtest/gtest.h>

#include "OutputPaths.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Having no inputs is what makes a line a demo run. The flag is read from line.inputs after the
// move, because the parameter has been emptied by then.
CommandLine Line(std::vector<std::string> inputs) {
    CommandLine line;
    line.inputs = std::move(inputs);
    line.demo = line.inputs.empty();
    return line;
}

TEST(PlanOutputs, DataFilesGoBesideTheirInputsNamedAfterThemInFull) {
    // Keeping the old extension in the name lets song.mp3 and song.flac in one directory have
    // separate data files. Standard input has no name, so "stdin" takes its place.
    const auto plans = PlanOutputs(Line({"music/song.mp3", "take.flac", "-"}));
    ASSERT_EQ(plans.size(), 3u);
    EXPECT_EQ(plans[0].dataFile, fs::path("music/song.mp3.mmdf.json"));
    EXPECT_EQ(plans[1].dataFile, fs::path("take.flac.mmdf.json"));
    EXPECT_EQ(plans[2].dataFile, fs::path("stdin.mmdf.json"));
    EXPECT_EQ(plans[2].display, "standard input");
    EXPECT_FALSE(plans[0].labelsFile);
    EXPECT_FALSE(plans[0].plotFile);
}

TEST(PlanOutputs, DemoSongWritesIntoTheCurrentDirectory) {
    const auto plans = PlanOutputs(Line({}));
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_TRUE(plans[0].demo);
    EXPECT_EQ(plans[0].dataFile, fs::path("demo.mmdf.json"));
}

TEST(PlanOutputs, OutputDirectoryTakesEveryDataFile) {
    tavlotest::TempDir dir;
    // The two targets are recognised differently: the first is an existing directory written
    // without a final slash, the second need not exist and is known by its slash.
    for (const std::string& target : {dir.path().string(), std::string("fresh/")}) {
        CommandLine line = Line({"a/one.wav", "b/two.wav"});
        line.output = target;
        line.labels = true;
        const auto plans = PlanOutputs(line);
        EXPECT_EQ(plans[0].dataFile, fs::path(target) / "one.wav.mmdf.json");
        EXPECT_EQ(plans[1].dataFile, fs::path(target) / "two.wav.mmdf.json");
        // The label track goes beside the data file.
        EXPECT_EQ(*plans[1].labelsFile, fs::path(target) / "two.wav.labels.txt");
    }
}

TEST(PlanOutputs, SingleInputTakesFilePathsAsGiven) {
    CommandLine line = Line({"song.mp3"});
    line.output = "result.json";
    line.labels = true;
    line.labelsPath = "marks.txt";
    // The capital letters show that the extension is matched without regard to case, while the
    // path itself is kept as typed.
    line.plotPath = "picture.SVG";
    const auto plans = PlanOutputs(line);
    EXPECT_EQ(plans[0].dataFile, fs::path("result.json"));
    EXPECT_EQ(*plans[0].labelsFile, fs::path("marks.txt"));
    EXPECT_EQ(*plans[0].plotFile, fs::path("picture.SVG"));
}

TEST(PlanOutputs, PlotDirectoryGetsOnePngPerInput) {
    CommandLine line = Line({"x/a.ogg", "b.opus"});
    line.plotPath = "plots/";
    const auto plans = PlanOutputs(line);
    EXPECT_EQ(*plans[0].plotFile, fs::path("plots/a.ogg.png"));
    EXPECT_EQ(*plans[1].plotFile, fs::path("plots/b.opus.png"));
}

// Pages go where pictures go; a directory also gets the index of the pages.
TEST(PlanOutputs, ViewDirectoryGetsOnePagePerInputAndTheIndex) {
    CommandLine line = Line({"x/a.ogg", "b.opus"});
    line.viewPath = "pages/";
    const auto plans = PlanOutputs(line);
    EXPECT_EQ(*plans[0].viewFile, fs::path("pages/a.ogg.html"));
    EXPECT_EQ(*plans[1].viewFile, fs::path("pages/b.opus.html"));
    EXPECT_EQ(ViewIndexFile(line), fs::path("pages/index.html"));
    // The same line is reused with a single input and a file path. Its pages directory is gone, so
    // there must be no index either.
    line.inputs = {"a.ogg"};
    line.viewPath = "a.HTM";
    EXPECT_EQ(*PlanOutputs(line)[0].viewFile, fs::path("a.HTM"));
    EXPECT_FALSE(ViewIndexFile(line));
}

TEST(PlanOutputs, RefusesWhatCannotBeHonoured) {
    struct Case {
        const char* name;
        CommandLine line;
    } cases[] = {
        {"one data file for two inputs",
         [] {
             CommandLine l = Line({"a.wav", "b.wav"});
             l.output = "one.json";
             return l;
         }()},
        {"one label file for two inputs",
         [] {
             CommandLine l = Line({"a.wav", "b.wav"});
             l.labels = true;
             l.labelsPath = "marks.txt";
             return l;
         }()},
        {"a picture that is neither PNG nor SVG",
         [] {
             CommandLine l = Line({"a.wav"});
             l.plotPath = "picture.gif";
             return l;
         }()},
        {"one page for two inputs",
         [] {
             CommandLine l = Line({"a.wav", "b.wav"});
             l.viewPath = "page.html";
             return l;
         }()},
        {"a page that is not .html",
         [] {
             CommandLine l = Line({"a.wav"});
             l.viewPath = "page.png";
             return l;
         }()},
        {"a page over the index of the pages",
         [] {
             // The input called "index" would get the page pages/index.html, the very path of the
             // index.
             CommandLine l = Line({"index", "b.wav"});
             l.viewPath = "pages/";
             return l;
         }()},
        {"the same input twice", Line({"a.wav", "./a.wav"})},
        {"two inputs of one name into one directory",
         [] {
             // The inputs differ, but both would be written to out/a.wav.mmdf.json, and the second
             // would replace the first.
             CommandLine l = Line({"x/a.wav", "y/a.wav"});
             l.output = "out/";
             return l;
         }()},
        {"a data file over its own input",
         [] {
             CommandLine l = Line({"a.wav"});
             l.output = "a.wav";
             return l;
         }()},
        {"an empty data file path",
         [] {
             CommandLine l = Line({"a.wav"});
             l.output = "";
             return l;
         }()},
        {"a label track over the data file",
         [] {
             CommandLine l = Line({"a.wav"});
             l.labels = true;
             // No output is given, so this is the name the data file gets by default.
             l.labelsPath = "a.wav.mmdf.json";
             return l;
         }()},
        {"an input holding a NUL", Line({std::string("a.wav\0b.wav", 11)})},
        {"a data file path holding a NUL",
         [] {
             CommandLine l = Line({"a.wav"});
             // The explicit length of 8 keeps the NUL and the letter after it; built from the bare
             // literal, the string would end at "a.json" and be valid.
             l.output = std::string("a.json\0b", 8);
             return l;
         }()},
        {"standard output for two inputs",
         [] {
             CommandLine l = Line({"a.wav", "b.wav"});
             l.output = "-";
             return l;
         }()},
    };
    for (const auto& c : cases) EXPECT_THROW(PlanOutputs(c.line), UsageError) << c.name;
}

// -o - is standard output, never a file named "-"; a label track then goes beside the input.
TEST(PlanOutputs, DashSendsTheDataFileToStandardOutput) {
    // The second case has a dash on both sides: the input comes from standard input, so the label
    // track falls back to the "stdin" name in the current directory.
    const std::pair<const char*, const char*> cases[] = {{"music/a.wav", "music/a.wav.labels.txt"},
                                                         {"-", "stdin.labels.txt"}};
    for (const auto& [input, labels] : cases) {
        CommandLine line = Line({input});
        line.output = std::string(1, '-');  // GCC 12 warns wrongly on a one-letter literal
        line.labels = true;
        const auto plans = PlanOutputs(line);
        ASSERT_EQ(plans.size(), 1u);
        EXPECT_TRUE(plans[0].dataToStandardOutput) << input;
        EXPECT_TRUE(plans[0].dataFile.empty()) << plans[0].dataFile;
        EXPECT_EQ(*plans[0].labelsFile, fs::path(labels));
    }
}

}  // namespace
