#include <gtest/gtest.h>

#include "platform/WideString.h"

namespace {

TEST(WideString, RoundTripsThroughUtf8) {
    const std::wstring text = L"C:\\T\u00e4v\u20aclo\U0001F3B5.json";
    const std::string utf8 = WideToUtf8(text);
    EXPECT_EQ(utf8, "C:\\T\xc3\xa4v\xe2\x82\xaclo\xf0\x9f\x8e\xb5.json");
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(WideString, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(Utf8ToWide("a\xff"
                         "b"),
              L"a\ufffdb");
    EXPECT_EQ(Utf8ToWide("\xe2\x82"), L"\ufffd\ufffd");
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

}  // namespace
