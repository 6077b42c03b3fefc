// The bit reader with and without emulation-prevention removal, and AAC
// audio-specific configurations.
#include <gtest/gtest.h>

#include <vector>

#include "model/BitstreamReader.h"

namespace {

// Packs fields of (value, bits) most significant bit first.
std::vector<uint8_t> Pack(std::initializer_list<std::pair<uint32_t, int>> fields)
{
    std::vector<uint8_t> out;
    int used = 8;
    for (const auto& field : fields)
        for (int bit = field.second - 1; bit >= 0; --bit)
        {
            if (used == 8)
            {
                out.push_back(0);
                used = 0;
            }
            out.back() |= uint8_t(((field.first >> bit) & 1) << (7 - used));
            ++used;
        }
    return out;
}

} // namespace

TEST(BitstreamReader, FieldsAcrossBytesAndTheEnd)
{
    const uint8_t bytes[] = {0xA5, 0x0F, 0xF0, 0x12};
    BitstreamReader reader(bytes, sizeof bytes, false);
    EXPECT_EQ(0u, reader.GetBits(0));
    EXPECT_EQ(0x5u, reader.GetBits(3));
    EXPECT_EQ(0x050Fu, reader.GetBits(13));
    EXPECT_EQ(0xF012u, reader.GetBits(16));
    EXPECT_EQ(0u, reader.BitsLeft());
    EXPECT_THROW(reader.GetBits(1), BitstreamErr_t);

    BitstreamReader whole(bytes, sizeof bytes, false);
    EXPECT_EQ(0xA50FF012u, whole.GetBits(32));
    try
    {
        whole.GetBits(33);
        ADD_FAILURE() << "33 bits";
    }
    catch (BitstreamErr_t e)
    {
        EXPECT_EQ(kBitstreamTooManyBits, e);
    }
    BitstreamReader shortOne(bytes, 1, false);
    shortOne.GetBits(4);
    EXPECT_THROW(shortOne.GetBits(5), BitstreamErr_t) << "a read past the end is an error, not a value";
}

TEST(BitstreamReader, EmulationPreventionBytesAreDropped)
{
    const uint8_t bytes[] = {0x00, 0x00, 0x03, 0x01};
    BitstreamReader removing(bytes, sizeof bytes, true);
    EXPECT_EQ(0x000001u, removing.GetBits(24));
    EXPECT_THROW(removing.GetBits(8), BitstreamErr_t) << "the dropped byte counted against the buffer";
    BitstreamReader raw(bytes, sizeof bytes, true);
    EXPECT_EQ(0x00000301u, raw.GetBits(32, true));
    // A dropped byte at the very end cannot be followed.
    const uint8_t ending[] = {0x00, 0x00, 0x03};
    BitstreamReader cut(ending, sizeof ending, true);
    cut.GetBits(16);
    EXPECT_THROW(cut.GetBits(8), BitstreamErr_t);
}

TEST(AacAudioConfig, ImplicitAndExplicitSignalling)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        uint16_t type;
        uint32_t rate;
        uint16_t channels;
        bool sbr, ps;
        uint32_t extension;
        uint16_t frame;
    };
    const Case cases[] = {
        {"AAC LC 44100 stereo", {0x12, 0x10}, true, 2, 44100, 2, false, false, 0, 1024},
        {"explicit SBR", Pack({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}, {0, 3}}), true, 2, 24000, 2, true, false, 48000,
         1024},
        {"explicit PS", Pack({{29, 5}, {6, 4}, {1, 4}, {3, 4}, {2, 5}, {0, 3}}), true, 2, 24000, 1, true, true, 48000,
         1024},
        {"implicit SBR after the sync extension",
         Pack({{2, 5}, {6, 4}, {2, 4}, {0, 3}, {0x2B7, 11}, {5, 5}, {1, 1}, {3, 4}}), true, 2, 24000, 2, true, false,
         48000, 1024},
        {"960-sample frames", Pack({{2, 5}, {3, 4}, {1, 4}, {4, 3}}), true, 2, 48000, 1, false, false, 0, 960},
        {"explicit frequency 46009", Pack({{2, 5}, {15, 4}, {46009, 24}, {2, 4}, {0, 3}}), true, 2, 48000, 2, false,
         false, 0, 1024},
        {"explicit frequency 46008", Pack({{2, 5}, {15, 4}, {46008, 24}, {2, 4}, {0, 3}}), true, 2, 44100, 2, false,
         false, 0, 1024},
        {"escaped object type", Pack({{31, 5}, {10, 6}, {3, 4}, {2, 4}, {0, 3}}), false, 42, 48000, 2, false, false, 0,
         1024},
        {"ends inside the frequency index", {0x12}, false, 2, 0, 0, false, false, 0, 1024},
        {"no input", {}, false, 0, 0, 0, false, false, 0, 1024},
    };
    for (const Case& c : cases)
    {
        AacAudioConfig config;
        EXPECT_EQ(c.ok, ParseAudioSpecificConfig(c.bytes.data(), c.bytes.size(), config)) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(c.type, config.objectType) << c.name;
        EXPECT_EQ(c.rate, config.samplingFrequency) << c.name;
        EXPECT_EQ(c.channels, config.channelConfiguration) << c.name;
        EXPECT_EQ(c.sbr, config.sbrPresent) << c.name;
        EXPECT_EQ(c.ps, config.psPresent) << c.name;
        EXPECT_EQ(c.extension, config.extensionSamplingFrequency) << c.name;
        EXPECT_EQ(c.frame, config.frameLength) << c.name;
    }
}
