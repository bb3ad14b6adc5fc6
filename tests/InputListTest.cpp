// The input list of a library run: paths read from lists, directories searched for audio
// files, and the normalised, sorted, de-duplicated list.
#include <gtest/gtest.h>

#include <fstream>

#include "InputList.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Both members are compared by their text, and they point at string literals, so a row can be
// copied freely into the parameter list.
struct NormalCase {
    const char* given;
    const char* normal;
};

class NormaliseInputPathCase : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormaliseInputPathCase, RemovesDotComponentsAndRepeatedSlashesOnly) {
    EXPECT_EQ(NormaliseInputPath(GetParam().given), GetParam().normal);
}

// A ".." stays as it is, because dropping "a/.." by its text would name another file wherever "a"
// is a link to a folder elsewhere. What would become empty keeps a meaning: "./" gives "." and "/"
// stays "/". A bare "-" turns into "./-", which can't be mistaken for the dash that stands for
// standard input, and "./-" comes out unchanged, so normalising twice does no harm.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormaliseInputPathCase,
    ::testing::Values(NormalCase{"a/b.mp3", "a/b.mp3"}, NormalCase{"./a/b.mp3", "a/b.mp3"},
                      NormalCase{"a//b.mp3", "a/b.mp3"},
                      NormalCase{"./a/./b/.//c.mp3", "a/b/c.mp3"},
                      NormalCase{"/music//a/./b.mp3", "/music/a/b.mp3"},
                      NormalCase{"//music/a.mp3", "/music/a.mp3"},
                      NormalCase{"a/../b.mp3", "a/../b.mp3"}, NormalCase{"dir/", "dir"},
                      NormalCase{"./", "."}, NormalCase{"/", "/"}, NormalCase{"-", "./-"},
                      NormalCase{"./-", "./-"}, NormalCase{"a b/c d.mp3", "a b/c d.mp3"},
                      NormalCase{".hidden/x.mp3", ".hidden/x.mp3"}));

struct ListCase {
    std::string bytes;
    // A newline for lists of lines, or a NUL for lists in the manner of find -print0; the refusals
    // say "line" for the first and "entry" for the second.
    char separator;
    std::vector<std::string> paths;
    std::string error;  // a part of the refusal; empty when taken
};

// Every list read whole, and again fed a byte at a time (as a pipe may hand it over).
TEST(PathListReader, TakesEntriesAsTheyAreAndRefusesWhatNoListOfPathsHolds) {
    using namespace std::string_literals;
    // The suffix s keeps the NUL bytes inside a literal, where a conversion from a plain literal
    // would end at the first one. Empty entries are dropped, so the NUL-separated row with two
    // NULs in a row gives three paths, not four. Spaces and a carriage return belong to the name,
    // and the last entry needs no separator. A path of exactly kLongestListedPath bytes is taken
    // and one byte more is refused.
    const std::vector<ListCase> cases = {
        {"one song.mp3\n\n  lead.mp3\nlast.flac",
         '\n',
         {"one song.mp3", "  lead.mp3", "last.flac"},
         ""},
        {"a\r\nb\n", '\n', {"a\r", "b"}, ""},
        {"a\nb.mp3\0c.mp3\0\0d\n.wav\0"s, '\0', {"a\nb.mp3", "c.mp3", "d\n.wav"}, ""},
        // find -print0 read as lines: refused at the first NUL, not taken as one name.
        {"music/01.wav\0music/02.wav\0"s, '\n', {}, "line 1 holds a NUL byte"},
        {"ok.wav\nx\0y.wav\n"s,
         '\n',
         {},
         "line 2 holds a NUL byte: a NUL-separated list (find "
         "-print0) is read with -0"},
        {std::string(kLongestListedPath, 'a') + "\n",
         '\n',
         {std::string(kLongestListedPath, 'a')},
         ""},
        {"a\n" + std::string(kLongestListedPath + 1, 'b'),
         '\n',
         {},
         "line 2 is longer than any path"},
        {std::string(kLongestListedPath + 1, 'b') + "\0"s,
         '\0',
         {},
         "entry 1 is longer than any path"},
        // The first fault in the entry decides, however the bytes arrive.
        {std::string(kLongestListedPath + 1, 'c') + "\0d\n"s,
         '\n',
         {},
         "line 1 is longer than any path"},
        {std::string(kLongestListedPath, 'c') + "\0d\n"s, '\n', {}, "line 1 holds a NUL byte"},
    };
    for (const auto& c : cases) {
        // The first piece size hands over the whole list in one Feed; the second splits entries,
        // and the separators from their names, at every byte.
        for (const size_t piece : {c.bytes.size(), size_t{1}}) {
            PathListReader reader(c.separator);
            bool taken = true;
            // Feeding stops at the first refusal, and Finish is asked only when all the bytes were
            // taken. Finish matters for a list without a closing separator: "last.flac" in the
            // first row is complete only then.
            for (size_t at = 0; at < c.bytes.size() && taken; at += piece)
                taken = reader.Feed(std::string_view(c.bytes).substr(at, piece));
            if (taken) taken = reader.Finish();
            // Printed with escapes, so that a NUL or newline shows in a failure message, and cut
            // to 40 bytes because some rows are longer than any path.
            const std::string shown = ::testing::PrintToString(c.bytes.substr(0, 40));
            if (c.error.empty()) {
                EXPECT_TRUE(taken) << shown << ": " << reader.Error();
                EXPECT_EQ(reader.Paths(), c.paths) << shown;
            } else {
                EXPECT_FALSE(taken) << shown;
                EXPECT_NE(reader.Error().find(c.error), std::string::npos)
                    << shown << ": " << reader.Error();
            }
        }
        // The one-call form must agree with the reader on whether a list is taken; its wording
        // isn't compared here.
        const PathList whole = ParsePathList(c.bytes, c.separator);
        EXPECT_EQ(whole.error.empty(), c.error.empty()) << whole.error;
    }
}

TEST(SortedUniqueInputs, SortsByBytesAndKeepsOneOfEachSpelling) {
    // Seven names give five: "./a//x.mp3" normalises to "a/x.mp3", which is there twice already.
    // Bytes decide the order, not letters: B is 0x42, the underscore 0x5F, a 0x61, b 0x62, and the
    // first byte of the last name is 0xC3, which must compare as unsigned to come last.
    const auto inputs = SortedUniqueInputs(
        {"b.mp3", "./a//x.mp3", "a/x.mp3", "B.mp3", "\xc3\xa9.mp3", "a/x.mp3", "_.mp3"});
    EXPECT_EQ(inputs,
              (std::vector<std::string>{"B.mp3", "_.mp3", "a/x.mp3", "b.mp3", "\xc3\xa9.mp3"}));
}

TEST(HasAudioFileExtension, ComparesWithoutRegardToCase) {
    for (const char* name : {"a.mp3", "a.MP3", "b.Flac", "c.tar.ogg", "d.opus", "e.WAV", "f.mp4",
                             "g.MKV", "h.webm", "i.Mov"})
        EXPECT_TRUE(HasAudioFileExtension(name)) << name;
    // What follows the last dot decides, so "a.mp3.json" is refused while "c.tar.ogg" above is
    // taken. A name that is nothing but ".mp3" has no extension.
    for (const char* name : {"a.txt", "mp3", ".mp3", "a.mp3.json", "a.", "cover.jpg", "f.mp4.txt"})
        EXPECT_FALSE(HasAudioFileExtension(name)) << name;
    // These four are also in the audio list above: a video container counts as a source of sound,
    // and this second question tells it apart from plain audio such as .mka and .m4a.
    for (const char* name : {"f.mp4", "g.MKV", "h.webm", "i.Mov"})
        EXPECT_TRUE(HasVideoFileExtension(name)) << name;
    for (const char* name : {"a.mp3", "b.mka", "c.m4a", "mp4"})
        EXPECT_FALSE(HasVideoFileExtension(name)) << name;
}

// The single byte written is no audio, so a search that returns such a file has gone by its name
// and not by its content.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(FindAudioFiles, FindsAudioInEveryFolderButHiddenOnesAndFollowsNoDirectoryLink) {
    tavlotest::TempDir dir;
    const fs::path root = dir / "lib";
    for (const char* name : {"b/2.mp3", "b/1.FLAC", "a/z/9.ogg", "top.wav", "a/notes.txt",
                             ".hidden/h.mp3", "a/.secret.mp3", "a/cover.jpg", "b b/space song.m4a"})
        Touch(root / name);
    // Following this link would list a/z/9.ogg a second time as loop/z/9.ogg. The link to a file
    // below is different: it is taken under its own name.
    fs::create_directory_symlink(root / "a", root / "loop");
    fs::create_symlink(root / "top.wav", root / "linked.wav");

    FoundAudioFiles found = FindAudioFiles(root.string());
    EXPECT_TRUE(found.unreadable.empty());
    const std::string r = root.string();
    // Sorted first, so the test doesn't depend on the order in which the directory is read. "b b/"
    // comes before "b/" because a space (0x20) is less than a slash (0x2F).
    EXPECT_EQ(
        SortedUniqueInputs(found.files),
        (std::vector<std::string>{r + "/a/z/9.ogg", r + "/b b/space song.m4a", r + "/b/1.FLAC",
                                  r + "/b/2.mp3", r + "/linked.wav", r + "/top.wav"}));
}

TEST(FindAudioFiles, AMissingDirectoryIsNamedNotAFile) {
    tavlotest::TempDir dir;
    const FoundAudioFiles found = FindAudioFiles((dir / "absent").string());
    EXPECT_TRUE(found.files.empty());
    // An assertion that ends the test, since the next lines read element 0.
    ASSERT_EQ(found.unreadable.size(), 1u);
    EXPECT_EQ(found.unreadable[0].path, (dir / "absent").string());
    EXPECT_NE(found.unreadable[0].reason.find("absent"), std::string::npos);
}

}  // namespace
