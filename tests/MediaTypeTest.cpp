// Media types: the wave format layouts, the identifiers, and CMediaType's ownership of
// its format block.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/dshow/CMediaType.h"

namespace {

// The members of WAVEFORMATEX add up to 18 bytes, but natural alignment would pad it to 20, so the
// structure must be packed. PCMWAVEFORMAT is the same layout without the trailing cbSize, which is
// why wBitsPerSample sits at 14 in both.
TEST(WaveFormatTest, LayoutsMatchTheWindowsStructures) {
    EXPECT_EQ(18u, sizeof(WAVEFORMATEX));
    EXPECT_EQ(16u, sizeof(PCMWAVEFORMAT));
    EXPECT_EQ(2u, offsetof(WAVEFORMATEX, nChannels));
    EXPECT_EQ(4u, offsetof(WAVEFORMATEX, nSamplesPerSec));
    EXPECT_EQ(8u, offsetof(WAVEFORMATEX, nAvgBytesPerSec));
    EXPECT_EQ(12u, offsetof(WAVEFORMATEX, nBlockAlign));
    EXPECT_EQ(14u, offsetof(WAVEFORMATEX, wBitsPerSample));
    EXPECT_EQ(16u, offsetof(WAVEFORMATEX, cbSize));
    EXPECT_EQ(14u, offsetof(PCMWAVEFORMAT, wBitsPerSample));
    EXPECT_EQ(1, WAVE_FORMAT_PCM);
}

struct NamedGuid {
    const char* name;
    GUID value;
    const char* text;
};

class MediaGuidTest : public ::testing::TestWithParam<NamedGuid> {};

TEST_P(MediaGuidTest, HasTheWindowsValue) {
    EXPECT_EQ(GetParam().text, GuidToString(GetParam().value));
}

// The lambda turns each name into part of the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, MediaGuidTest,
    ::testing::Values(
        NamedGuid{"MEDIATYPE_Audio", MEDIATYPE_Audio, "{73647561-0000-0010-8000-00AA00389B71}"},
        NamedGuid{"MEDIATYPE_Video", MEDIATYPE_Video, "{73646976-0000-0010-8000-00AA00389B71}"},
        NamedGuid{"MEDIASUBTYPE_PCM", MEDIASUBTYPE_PCM, "{00000001-0000-0010-8000-00AA00389B71}"},
        NamedGuid{"MEDIASUBTYPE_NULL", MEDIASUBTYPE_NULL, "{00000000-0000-0000-0000-000000000000}"},
        NamedGuid{"FORMAT_WaveFormatEx", FORMAT_WaveFormatEx,
                  "{05589F81-C356-11CE-BF01-00AA0055595A}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two channels of 16 bits make a block of 4 bytes, so 44100 Hz gives 176400 bytes a second. cbSize
// stays 0 from the initialiser, as PCM has no extra format bytes.
WAVEFORMATEX StereoPcm(DWORD rate) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = rate * 4;
    return wfx;
}

// Builds a full PCM type that differs between calls only by its rate. SetFormat has to copy the
// structure, since the local one is gone when the function returns. EXPECT is used because a gtest
// ASSERT cannot stand in a function that returns a value.
CMediaType AudioType(DWORD rate) {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    const WAVEFORMATEX wfx = StereoPcm(rate);
    EXPECT_TRUE(mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), sizeof wfx));
    return mt;
}

TEST(CMediaTypeTest, NewTypeIsEmpty) {
    const CMediaType mt;
    EXPECT_FALSE(mt.IsValid());
    EXPECT_EQ(GUID_NULL, *mt.Subtype());
    EXPECT_EQ(nullptr, mt.Format());
    EXPECT_EQ(0u, mt.FormatLength());
}

// The pointers must differ while the bytes agree. If the two objects shared a block, both
// destructors would free it.
TEST(CMediaTypeTest, CopyOwnsItsOwnFormatBlock) {
    const CMediaType original = AudioType(44100);
    const CMediaType copy(original);
    ASSERT_NE(nullptr, copy.Format());
    EXPECT_NE(original.Format(), copy.Format());
    EXPECT_EQ(0, std::memcmp(original.Format(), copy.Format(), sizeof(WAVEFORMATEX)));
    EXPECT_TRUE(copy == original);
}

// The target already owns a block of the same length, so the rate inside it is what shows that the
// new contents arrived.
TEST(CMediaTypeTest, AssignmentReplacesTheFormatBlock) {
    CMediaType target = AudioType(8000);
    target = AudioType(48000);
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(target.Format());
    EXPECT_EQ(48000u, wfx->nSamplesPerSec);
    EXPECT_TRUE(target != AudioType(8000));
}

// The first pair lives in separate blocks, so equality has to compare the format bytes and not the
// pointers.
TEST(CMediaTypeTest, DifferentFormatBytesMakeDifferentTypes) {
    EXPECT_TRUE(AudioType(44100) == AudioType(44100));
    EXPECT_FALSE(AudioType(44100) == AudioType(22050));
}

// CreateMediaType returns a heap structure with its own format block, and DeleteMediaType frees
// both. Building a CMediaType from it makes yet another copy, so `fromCreated` stays valid after
// the delete.
TEST(CMediaTypeTest, CreateAndDeleteMediaTypeCopyDeeply) {
    const CMediaType original = AudioType(44100);
    AM_MEDIA_TYPE* created = CreateMediaType(&original);
    ASSERT_NE(nullptr, created);
    EXPECT_NE(original.pbFormat, created->pbFormat);
    EXPECT_EQ(original.cbFormat, created->cbFormat);
    EXPECT_EQ(MEDIATYPE_Audio, created->majortype);
    const CMediaType fromCreated(*created);
    EXPECT_TRUE(fromCreated == original);
    DeleteMediaType(created);
}

// The block is freed but the object lives on. The null pointer and zero length keep its destructor
// from freeing the block again.
TEST(CMediaTypeTest, FreeMediaTypeLeavesNoFormatBlock) {
    CMediaType mt = AudioType(44100);
    FreeMediaType(mt);
    EXPECT_EQ(nullptr, mt.pbFormat);
    EXPECT_EQ(0u, mt.cbFormat);
}

// The block grows from 18 to 22 bytes and the old contents must survive the move. The contents of
// the 4 added bytes are not checked.
TEST(CMediaTypeTest, ReallocKeepsWhatFits) {
    CMediaType mt = AudioType(44100);
    BYTE* grown = mt.ReallocFormatBuffer(sizeof(WAVEFORMATEX) + 4);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(44100u, reinterpret_cast<const WAVEFORMATEX*>(grown)->nSamplesPerSec);
    EXPECT_EQ(sizeof(WAVEFORMATEX) + 4, mt.FormatLength());
}

// GUID_NULL in `major` or `sub` leaves that field open.
struct PartialCase {
    const char* name;
    GUID major;
    GUID sub;
    bool matches;
};

class MatchesPartialTest : public ::testing::TestWithParam<PartialCase> {};

// The direction matters: the complete type is asked whether it fits the partial one, which is the
// argument. Comparing with FALSE turns the BOOL into a bool for the check.
TEST_P(MatchesPartialTest, OpenFieldsMatchAnything) {
    CMediaType partial;
    partial.SetType(&GetParam().major);
    partial.SetSubtype(&GetParam().sub);
    EXPECT_EQ(GetParam().matches, AudioType(44100).MatchesPartial(&partial) != FALSE);
}

// In the two failing cases just one field disagrees, so each field is shown to reject on its own.
INSTANTIATE_TEST_SUITE_P(
    Partial, MatchesPartialTest,
    ::testing::Values(PartialCase{"AllOpen", GUID_NULL, GUID_NULL, true},
                      PartialCase{"SameMajor", MEDIATYPE_Audio, GUID_NULL, true},
                      PartialCase{"SameBoth", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, true},
                      PartialCase{"OtherMajor", MEDIATYPE_Video, GUID_NULL, false},
                      PartialCase{"OtherSubtype", MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
