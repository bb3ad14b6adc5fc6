#include <gtest/gtest.h>

#include <set>

#include "platform/WideString.h"

namespace {

TEST(WideString, RoundTripsThroughUtf8) {
    const std::wstring text = L"C:\\T\u00e4v\u20aclo\U0001F3B5.json";
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "C:\\T\xc3\xa4v\xe2\x82\xaclo\xf0\x9f\x8e\xb5.json");
    EXPECT_EQ(Utf8ToWide(utf8), text);
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

struct BytesCase {
    const char* name;
    std::string bytes;
    std::wstring wide;  // what the bytes decode to
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

// Bytes that are not valid UTF-8 are carried one by one as U+DC00 + byte.
const BytesCase kBytesCases[] = {
    {"Ascii", "song.wav", L"song.wav"},
    {"TwoByteForm", "caf\xc3\xa9", L"caf\u00e9"},
    {"LargestCodePoint", "\xf4\x8f\xbf\xbf", L"\U0010FFFF"},
    {"OverlongNul", "song.wav\xc0\x80", L"song.wav\xdcc0\xdc80"},
    {"OverlongDotDotSlash",
     "\xc0\xae\xc0\xae\xc0\xaf"
     "victim",
     L"\xdcc0\xdcae\xdcc0\xdcae\xdcc0\xdcaf"
     L"victim"},
    {"OverlongThreeByteSlash", "\xe0\x80\xaf", L"\xdce0\xdc80\xdcaf"},
    {"OverlongFourByte", "\xf0\x80\x80\xaf", L"\xdcf0\xdc80\xdc80\xdcaf"},
    {"EncodedSurrogate", "\xed\xa0\x80", L"\xdced\xdca0\xdc80"},
    {"EncodedEscape", "\xed\xb3\xa9", L"\xdced\xdcb3\xdca9"},
    {"AboveLargestCodePoint", "\xf4\x90\x80\x80", L"\xdcf4\xdc90\xdc80\xdc80"},
    {"Latin1", "Caf\xe9.wav", L"Caf\xdce9.wav"},
    {"OtherLatin1", "Caf\xe8.wav", L"Caf\xdce8.wav"},
    {"CutSequence", "\xe2\x82", L"\xdce2\xdc82"},
    {"StrayContinuation", "a\x80z", L"a\xdc80z"},
    {"InvalidLeadBytes", "\xf5\xff\xfe", L"\xdcf5\xdcff\xdcfe"},
};

class WideStringBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(WideStringBytes, DecodeStrictlyAndComeBackAsTheSameBytes) {
    EXPECT_EQ(Utf8ToWide(GetParam().bytes), GetParam().wide);
    std::string back;
    ASSERT_TRUE(TryWideToUtf8(GetParam().wide, back));
    EXPECT_EQ(back, GetParam().bytes);
    EXPECT_EQ(WideToUtf8(GetParam().wide), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Names, WideStringBytes, ::testing::ValuesIn(kBytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WideString, DifferentBytesNeverGiveTheSameWideString) {
    std::set<std::wstring> seen;
    for (const BytesCase& c : kBytesCases) {
        EXPECT_TRUE(seen.insert(Utf8ToWide(c.bytes)).second) << c.name;
    }
}

// Wide strings that no byte string decodes to have no byte form of their own.
TEST(WideString, WideStringsWithoutBytesAreRefused) {
    const std::wstring refused[] = {
        L"a\xd800z",      // a surrogate that is not an escaped byte
        L"\xdc41",        // an escaped ASCII byte: ASCII always decodes as itself
        L"\xdcc3\xdca9",  // escaped bytes that read as U+00E9, the name "\u00e9" already has
        std::wstring(1, static_cast<wchar_t>(0x110000)),
        std::wstring(L"a\0b", 3),
    };
    for (const std::wstring& text : refused) {
        std::string out = "left";
        EXPECT_FALSE(TryWideToUtf8(text, out));
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(WideToUtf8(L"a\xd800z"), "a\xef\xbf\xbdz");
}

}  // namespace
