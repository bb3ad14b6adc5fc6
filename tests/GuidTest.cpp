// Identifiers: comparison and the registry text form.
#include <gtest/gtest.h>

#include "platform/com/Guid.h"
#include "platform/dshow/MediaType.h"

namespace {

TEST(GuidTest, TextFormIsBracedUpperCaseHex) {
    EXPECT_EQ("{73647561-0000-0010-8000-00AA00389B71}", GuidToString(MEDIATYPE_Audio));
    EXPECT_EQ("{00000000-0000-0000-0000-000000000000}", GuidToString(GUID_NULL));
}

TEST(GuidTest, TextFormReadsBackToTheSameIdentifier) {
    const GUID ids[] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, GUID_NULL};
    for (const GUID& id : ids) {
        // The target starts with nonzero fields so that the GUID_NULL round trip proves something:
        // a reader that reported success without writing would leave these values and fail the
        // comparison.
        GUID read = {1, 2, 3, {4}};
        ASSERT_TRUE(GuidFromString(GuidToString(id), &read)) << GuidToString(id);
        EXPECT_TRUE(IsEqualGUID(id, read)) << GuidToString(id);
    }
}

TEST(GuidTest, ReadingAcceptsLowerCaseAndNoBraces) {
    GUID read{};
    ASSERT_TRUE(GuidFromString("05589f81-c356-11ce-bf01-00aa0055595a", &read));
    EXPECT_EQ(FORMAT_WaveFormatEx, read);
}

TEST(GuidTest, MalformedTextIsRefused) {
    // Among these are a final group one digit short, one digit too long, a plus sign where a
    // hyphen belongs, a G among the hex digits and an opening brace without its closing one.
    const char* bad[] = {"",
                         "{73647561-0000-0010-8000-00AA00389B7}",
                         "{73647561-0000-0010-8000-00AA00389B711}",
                         "{73647561+0000-0010-8000-00AA00389B71}",
                         "{7364756G-0000-0010-8000-00AA00389B71}",
                         "{73647561-0000-0010-8000-00AA00389B71"};
    for (const char* text : bad) {
        // A recognisable starting value shows that a refused text leaves the caller's GUID as it
        // was.
        GUID read = MEDIATYPE_Video;
        EXPECT_FALSE(GuidFromString(text, &read)) << text;
        EXPECT_EQ(MEDIATYPE_Video, read) << text;
    }
}

TEST(GuidTest, ComparisonLooksAtEveryByte) {
    GUID changed = MEDIATYPE_Audio;
    // Flipping the lowest bit of the last byte (0x71 becomes 0x70) catches a comparison that stops
    // before the end.
    changed.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(MEDIATYPE_Audio, changed));
    EXPECT_TRUE(MEDIATYPE_Audio != changed);
    EXPECT_TRUE(MEDIATYPE_Audio == MEDIATYPE_Audio);
}

TEST(GuidTest, StringFromGUID2NeedsRoomForTheTerminator) {
    // 32 digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39; the
    // returned count includes it.
    wchar_t buffer[39];
    EXPECT_EQ(0, StringFromGUID2(MEDIATYPE_Audio, buffer, 38));
    EXPECT_EQ(39, StringFromGUID2(MEDIATYPE_Audio, buffer, 39));
    EXPECT_STREQ(L"{73647561-0000-0010-8000-00AA00389B71}", buffer);
}

}  // namespace
