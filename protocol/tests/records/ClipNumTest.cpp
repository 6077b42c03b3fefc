// Clip locations, clip numbers and server id texts.

#include "ClipNum.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ClipNumText, LocationAndNumberTexts)
{
    struct Row {
        int page, bank, slot, camera;
        const char *loc;
        const char *num;
    } rows[] = {
        {0, 1, 2, 1, "123", "123A"},
        {8, 8, 8, 1, "999", "999A"},
        {9, 0, 9, 6, "010", "010F"},
        {9, 9, 9, 3, "PL00", "PL00"},
        {0, 9, 1, 2, "PL12", "PL12"},
        {2, 9, 3, 4, "PL34", "PL34"},
        {0, 1, 2, 0, "123", "UNKNOWN"},
        {0, 1, 2, 7, "123", "UNKNOWN"},
        {0, 1, 10, 1, "UNKNOWN", "UNKNOWN"},
        {-1, 1, 2, 1, "UNKNOWN", "UNKNOWN"},
        {0, 10, 2, 1, "UNKNOWN", "UNKNOWN"},
    };
    for (const Row &r : rows) {
        const ClipNum num(r.page, r.bank, r.slot, r.camera);
        EXPECT_EQ(num.loc.toString(), QString(r.loc)) << r.loc;
        EXPECT_EQ(num.toString(), QString(r.num)) << r.num;
    }
}

TEST(ClipNumText, EveryValidTextReadsBackAsItsWriter)
{
    // Includes page/bank/slot 9, which shows as digit 0 ("PL00", "000").
    for (int page = 0; page < 10; ++page)
        for (int bank = 0; bank < 10; ++bank)
            for (int slot = 0; slot < 10; ++slot) {
                const ClipLoc loc(page, bank, slot);
                const QString text = loc.toString();
                ASSERT_EQ(ClipLoc::fromString(text), loc) << text.toStdString();
                for (int cam = 1; cam <= 6; ++cam) {
                    const ClipNum num(loc, cam);
                    const ClipNum back = ClipNum::fromString(num.toString());
                    if (loc.isPlaylist()) {
                        // A playlist text names no camera; it reads back with camera 1.
                        ASSERT_EQ(back, ClipNum(loc, 1)) << num.toString().toStdString();
                    } else {
                        ASSERT_EQ(back, num) << num.toString().toStdString();
                    }
                }
            }
}

TEST(ClipNumText, Parsers)
{
    struct Row {
        const char *text;
        ClipLoc loc;
        ClipNum num;
    } rows[] = {
        {"123", ClipLoc(0, 1, 2), ClipNum()},
        {"000", ClipLoc(9, 9, 9), ClipNum()},
        {"190", ClipLoc(0, 8, 9), ClipNum()},
        {"PL12", ClipLoc(0, 9, 1), ClipNum(0, 9, 1, 1)},
        {"PL00", ClipLoc(9, 9, 9), ClipNum(9, 9, 9, 1)},
        {"PL10", ClipLoc(0, 9, 9), ClipNum(0, 9, 9, 1)},
        {"xPL12y", ClipLoc(0, 9, 1), ClipNum()},
        {"123a", ClipLoc(), ClipNum(0, 1, 2, 1)},
        {"123A", ClipLoc(), ClipNum(0, 1, 2, 1)},
        {"000F", ClipLoc(), ClipNum(9, 9, 9, 6)},
        {"123G", ClipLoc(), ClipNum(0, 1, 2, 7)},
        {"12", ClipLoc(), ClipNum()},
        {"1234", ClipLoc(), ClipNum()},
        {"pl12", ClipLoc(), ClipNum()},
        {"", ClipLoc(), ClipNum()},
        {"12A3", ClipLoc(), ClipNum()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ClipLoc::fromString(r.text), r.loc);
        EXPECT_EQ(ClipNum::fromString(r.text), r.num);
    }
    EXPECT_FALSE(ClipNum::fromString("123G").isValid());
    EXPECT_FALSE(ClipNum().isValid());
    EXPECT_EQ(ClipNum().camera, 7);
}

TEST(ClipNumText, DebugTexts)
{
    auto text = [](const auto &v) {
        QString out;
        QDebug(&out) << v;
        return out.trimmed();
    };
    EXPECT_EQ(text(ClipNum(0, 1, 2, 1)), QString("[123A](LOCAL, VALID)"));
    EXPECT_EQ(text(ClipNum(0, 1, 2, 1, true)), QString("[123A](REMOTE, VALID)"));
    EXPECT_EQ(text(ClipNum(0, 1, 2, 7)), QString("[UNKNOWN](LOCAL, INVALID)"));
    EXPECT_EQ(text(ClipLoc(10, 1, 2)), QString("[UNKNOWN](LOCAL, INVALID)"));
    EXPECT_EQ(text(ClipLoc(0, 9, 1, true)), QString("[PL12](REMOTE, VALID)"));
}

TEST(ClipNumText, OrderAndRawImage)
{
    EXPECT_LT(ClipLoc(0, 1, 2), ClipLoc(0, 2, 0));
    EXPECT_FALSE(ClipLoc(0, 1, 2, true) < ClipLoc(0, 1, 2, false));
    EXPECT_FALSE(ClipLoc(0, 1, 2, false) < ClipLoc(0, 1, 2, true));
    EXPECT_LT(ClipNum(0, 1, 2, 1), ClipNum(0, 1, 2, 2));
    EXPECT_NE(ClipNum(0, 1, 2, 1, true), ClipNum(0, 1, 2, 1, false));

    // Drag payloads carry the 20-byte image: page, bank, slot, remote, camera.
    static_assert(sizeof(ClipNum) == 20, "raw image size");
    static_assert(std::is_trivially_copyable<ClipNum>::value, "raw copy");
    const ClipNum num(3, 4, 5, 6, true);
    char raw[sizeof(ClipNum)];
    std::memcpy(raw, &num, sizeof num);
    ClipNum back;
    std::memcpy(&back, raw, sizeof back);
    EXPECT_EQ(back, num);
}

TEST(ClipNumText, ServerIdText)
{
    EXPECT_EQ(qvr::serverIdText(0x1A), QString("0000001a"));
    EXPECT_EQ(qvr::serverIdText(0xFFFFFFFFu), QString("ffffffff"));
    EXPECT_EQ(qvr::serverIdText(0xABCDEF12u), QString("abcdef12"));
    EXPECT_EQ(qvr::serverIdText(0), QString("00000000"));
}
