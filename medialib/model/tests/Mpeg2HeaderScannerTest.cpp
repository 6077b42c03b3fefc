#include <gtest/gtest.h>

#include <vector>

#include "model/Mpeg2HeaderScanner.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pos = std::optional<size_t>;

void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}

Bytes SequenceHeader()
{
    return {0, 0, 1, 0xB3, 0x78, 0x04, 0x38, 0x33, 0xFF, 0xFF, 0xE0, 0x00};
}

Bytes SequenceExtension()
{
    return {0, 0, 1, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
}

// picture_coding_type sits in bits 5..3 of byte 5.
Bytes PictureHeader(int type)
{
    Bytes b = {0, 0, 1, 0x00, 0x00, static_cast<uint8_t>(type << 3), 0xFF, 0xF8};
    if (type == 2 || type == 3)
        b.push_back(0x00);
    return b;
}

Bytes PictureCodingExtension()
{
    return {0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0x80, 0x00};
}

Bytes Slice()
{
    return {0, 0, 1, 0x01, 0x0A};
}

struct Found
{
    uint32_t result;
    Pos seq, ext, disp, gop, pic, pce;
};

Found ScanAll(const Bytes& b, bool upToPictureCoding = true)
{
    Found f{};
    f.result = FindMpeg2Headers(b.data(), b.size(), &f.seq, &f.ext, &f.disp, &f.gop, &f.pic,
                                upToPictureCoding ? &f.pce : nullptr);
    return f;
}

TEST(Mpeg2HeaderScanner, SequenceHeaderAndExtensionAndTheirCuts)
{
    Bytes b = SequenceHeader();
    Append(b, SequenceExtension());
    Pos seq, ext;
    EXPECT_EQ(FindMpeg2Headers(b.data(), b.size(), &seq, &ext, nullptr, nullptr, nullptr, nullptr),
              kMpeg2ScanFound);
    EXPECT_EQ(seq, Pos(0));
    EXPECT_EQ(ext, Pos(12));

    // Start code found, but the extension needs 10 bytes from position 12.
    EXPECT_EQ(FindMpeg2Headers(b.data(), 16, &seq, &ext, nullptr, nullptr, nullptr, nullptr),
              kMpeg2ScanTruncated);
    EXPECT_FALSE(seq);
    EXPECT_FALSE(ext);
    EXPECT_EQ(FindMpeg2Headers(b.data(), 21, &seq, &ext, nullptr, nullptr, nullptr, nullptr),
              kMpeg2ScanTruncated);
    // No four-byte start code fits any more.
    EXPECT_EQ(FindMpeg2Headers(b.data(), 15, &seq, &ext, nullptr, nullptr, nullptr, nullptr),
              kMpeg2ScanNotFound);
    EXPECT_FALSE(seq);
}

TEST(Mpeg2HeaderScanner, FirstSliceEndsTheScan)
{
    const Bytes slice = Slice();
    Pos seq;
    EXPECT_EQ(FindMpeg2Headers(slice.data(), slice.size(), &seq, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              kMpeg2ScanNotFound);

    // Everything before the slice is found, but the wanted picture coding
    // extension never comes: nothing is reported.
    Bytes b = SequenceHeader();
    Append(b, SequenceExtension());
    Append(b, PictureHeader(1));
    Append(b, Slice());
    const Found f = ScanAll(b);
    EXPECT_EQ(f.result, kMpeg2ScanNotFound);
    EXPECT_FALSE(f.seq);
    EXPECT_FALSE(f.pic);
}

TEST(Mpeg2HeaderScanner, WholeFrameStartUpToPictureCodingExtension)
{
    // Leading zero stuffing and user data are stepped over.
    Bytes b = {0x00, 0x00};
    Append(b, SequenceHeader());
    Append(b, SequenceExtension());
    Append(b, {0, 0, 1, 0xB2, 'u', 's', 'r'});
    Append(b, {0, 0, 1, 0xB8, 0x08, 0x00, 0x08, 0x00});
    Append(b, PictureHeader(2));
    Append(b, PictureCodingExtension());
    Append(b, Slice());
    const Found f = ScanAll(b);
    ASSERT_EQ(f.result, kMpeg2ScanFound);
    EXPECT_EQ(f.seq, Pos(2));
    EXPECT_EQ(f.ext, Pos(14));
    EXPECT_FALSE(f.disp);
    EXPECT_EQ(f.gop, Pos(31));
    EXPECT_EQ(f.pic, Pos(39));
    // A P picture header without extra information is 9 bytes long.
    EXPECT_EQ(f.pce, Pos(48));

    // Wanting only the group of pictures stops there, before the picture.
    Pos gop;
    EXPECT_EQ(FindMpeg2Headers(b.data(), 40, nullptr, nullptr, nullptr, &gop, nullptr, nullptr),
              kMpeg2ScanFound);
    EXPECT_EQ(gop, Pos(31));
}

TEST(Mpeg2HeaderScanner, SequenceHeaderLengthFollowsMatrixFlags)
{
    const struct
    {
        uint8_t byte11;
        uint8_t byte75;
        size_t length;
    } cases[] = {{0x00, 0x00, 12}, {0x01, 0x00, 76}, {0x02, 0x00, 76}, {0x02, 0x01, 140},
                 {0x03, 0x01, 140}};
    for (const auto& c : cases) {
        Bytes b(140, 0x11);
        b[0] = 0, b[1] = 0, b[2] = 1, b[3] = 0xB3;
        b[11] = c.byte11;
        b[75] = c.byte75;
        EXPECT_EQ(GetSequenceHeaderLength(b.data(), b.size()), c.length)
            << int(c.byte11) << "/" << int(c.byte75);
    }
    const Bytes shortHeader = {0, 0, 1, 0xB3, 0x02};
    EXPECT_EQ(GetSequenceHeaderLength(shortHeader.data(), shortHeader.size()), 12u);
}

TEST(Mpeg2HeaderScanner, ExtensionAndPictureLengths)
{
    Bytes disp = {0, 0, 1, 0xB5, 0x23, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetSequenceDisplayExtensionLength(disp.data(), disp.size()), 12u);
    EXPECT_EQ(GetSequenceDisplayExtensionLength(disp.data(), 5), 9u);
    disp[4] = 0x22;
    EXPECT_EQ(GetSequenceDisplayExtensionLength(disp.data(), disp.size()), 9u);

    Bytes pce = PictureCodingExtension();
    pce.resize(11, 0);
    EXPECT_EQ(GetPictureCodingExtensionLength(pce.data(), pce.size()), 9u);
    pce[8] = 0x40;
    EXPECT_EQ(GetPictureCodingExtensionLength(pce.data(), pce.size()), 11u);
    EXPECT_EQ(GetPictureCodingExtensionLength(pce.data(), 8), 9u);

    const struct
    {
        int type;
        size_t length;
    } pictures[] = {{1, 8}, {2, 9}, {3, 9}, {4, 8}, {0, 8}};
    for (const auto& p : pictures) {
        const Bytes b = PictureHeader(p.type);
        EXPECT_EQ(GetPictureHeaderLength(b.data(), b.size()), p.length) << p.type;
    }
    const Bytes p = PictureHeader(2);
    EXPECT_EQ(GetPictureHeaderLength(p.data(), 8), 9u);
}

TEST(Mpeg2HeaderScanner, ExtraInformationChainIsSkipped)
{
    // I picture: first flag at bit 2 of byte 7, then 8 bits of information
    // and the next flag at bit 1 of byte 8, nine bits apart after that.
    Bytes one = PictureHeader(1);
    one[7] |= 0x04;
    Append(one, {0x00, 0x00});
    EXPECT_EQ(GetExtraInformationLength(one.data(), 8, one.size()), 1u);

    Bytes two = PictureHeader(1);
    two[7] |= 0x04;
    Append(two, {0x02, 0x00, 0x00});   // second flag set, third clear
    // Two flags set: the third, clear flag is the 16th bit after the fixed
    // part, so the chain ends on a byte boundary.
    EXPECT_EQ(GetExtraInformationLength(two.data(), 8, two.size()), 2u);
    EXPECT_EQ(GetPictureHeaderLength(two.data(), two.size()), 10u);

    // P picture: first flag at bit 6 of byte 8, second at bit 5 of byte 9.
    Bytes p = PictureHeader(2);
    p[8] |= 0x40;
    Append(p, {0x00, 0x00});
    EXPECT_EQ(GetExtraInformationLength(p.data(), 9, p.size()), 1u);

    // The next header right after a skipped chain is still found.
    Bytes frame = SequenceHeader();
    Append(frame, two);
    frame.resize(frame.size() - 1);
    Append(frame, PictureCodingExtension());
    Pos pic, pce;
    ASSERT_EQ(FindMpeg2Headers(frame.data(), frame.size(), nullptr, nullptr, nullptr, nullptr, &pic,
                               &pce),
              kMpeg2ScanFound);
    EXPECT_EQ(pic, Pos(12));
    EXPECT_EQ(pce, Pos(22));
}

TEST(Mpeg2HeaderScanner, QuantiserMatrixCopiedAligned)
{
    uint8_t source[65];
    for (int i = 0; i < 65; ++i)
        source[i] = static_cast<uint8_t>(i * 37 + 5);
    uint8_t out[64];
    EXPECT_EQ(CopyQuantiserMatrix(out, source, 0), source + 64);
    EXPECT_EQ(out[63], source[63]);
    EXPECT_EQ(CopyQuantiserMatrix(out, source, 3), source + 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(out[i], static_cast<uint8_t>((source[i] << 3) | (source[i + 1] >> 5))) << i;
}

TEST(Mpeg2HeaderScanner, ProfileAndLevel)
{
    const struct
    {
        uint8_t indication;
        int result, profile, level;
    } cases[] = {{0x48, 0, 4, 8},   {0x85, 0, 16, 8},  {0x82, 0, 16, 4}, {0x8E, 0, 17, 10},
                 {0x14, 0, 1, 4},   {0x81, -1, -1, -1}, {0x04, -1, -1, -1}, {0x64, -1, -1, -1},
                 {0x47, -1, -1, 7}};
    for (const auto& c : cases) {
        const uint8_t ext[6] = {0, 0, 1, 0xB5, static_cast<uint8_t>(0x10 | (c.indication >> 4)),
                                static_cast<uint8_t>((c.indication & 0x0F) << 4)};
        int profile = 99, level = 99;
        EXPECT_EQ(DecodeProfileAndLevel(ext, &profile, &level), c.result) << int(c.indication);
        EXPECT_EQ(profile, c.profile) << int(c.indication);
        EXPECT_EQ(level, c.level) << int(c.indication);
    }
}

} // namespace
