// How hosts write names and result codes into their messages: one line whatever a name holds,
// and the reason in words with the code after it.
#include <gtest/gtest.h>

#include "AnalyserModule.h"
#include "MessageText.h"

namespace {

// The texts are std::string because one of them holds a NUL, which would end a C string early.
struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

class EscapedName : public ::testing::TestWithParam<EscapeCase> {};

// Escaping twice can only be harmless if a backslash is left as it is. The price is that a name
// with a real backslash and "n" reads the same as one with a newline.
TEST_P(EscapedName, StaysOneLineAndReadsAsGiven) {
    const EscapeCase& c = GetParam();
    const std::string shown = EscapeControlCharacters(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(EscapeControlCharacters(shown), shown) << "escaping twice changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Names, EscapedName,
    ::testing::Values(EscapeCase{"Plain", "music/song one.wav", "music/song one.wav"},
                      EscapeCase{"Newline", "a\nb.wav", "a\\nb.wav"},
                      EscapeCase{"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc"},
                      EscapeCase{"TerminalEscape", "\x1b[2Jred.wav", "\\x1B[2Jred.wav"},
                      EscapeCase{"Delete", std::string("x\x7fy"), "x\\x7Fy"},
                      EscapeCase{"Nul", std::string("x\0y", 3), "x\\x00y"},
                      EscapeCase{"C1ControlInUtf8", "x\xc2\x85y\xc2\x9b", "x\\u0085y\\u009B"},
                      EscapeCase{"LettersBesideC1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
                      EscapeCase{"BytesThatAreNotUtf8", "Caf\xe9.wav", "Caf\xe9.wav"},
                      EscapeCase{"LoneLeadByteAtTheEnd", "x\xc2", "x\xc2"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HresultCase {
    const char* name;
    HRESULT code;
    const char* text;
};

class HresultText : public ::testing::TestWithParam<HresultCase> {};

TEST_P(HresultText, NamesTheReasonWithTheCodeInParentheses) {
    EXPECT_EQ(DescribeHresult(GetParam().code), GetParam().text);
}

// HRESULT_FROM_WIN32 puts the Win32 code in the low 16 bits under 0x8007, so disk full, 112 or
// 0x70, becomes 0x80070070. A code without a known reason is shown bare, with no parentheses. The
// cast in that case is needed because the literal does not fit a signed 32-bit value.
INSTANTIATE_TEST_SUITE_P(
    Codes, HresultText,
    ::testing::Values(HresultCase{"AccessDenied", E_ACCESSDENIED, "permission denied (0x80070005)"},
                      HresultCase{"PathNotFound", HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                                  "directory not found (0x80070003)"},
                      HresultCase{"DiskFull", HRESULT_FROM_WIN32(ERROR_DISK_FULL),
                                  "disk full (0x80070070)"},
                      HresultCase{"NameTooLong", HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
                                  "file name too long (0x800700CE)"},
                      HresultCase{"InvalidName", HRESULT_FROM_WIN32(ERROR_INVALID_NAME),
                                  "invalid file name (0x8007007B)"},
                      HresultCase{"OutOfMemory", E_OUTOFMEMORY, "out of memory (0x8007000E)"},
                      HresultCase{"Unknown", static_cast<HRESULT>(0x8004022Au), "0x8004022A"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
