// The simulated server's ports on its frame clock: they move at the speed
// they were told, backwards too, hold while stopped, and the status reply
// carries where they are.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SimServerModel.h"

namespace {

// "SITE DISK 0 0 <hex>" of a frame 30, count, c1, c2, data, sum.
std::string SiteLine(uint8_t c1, uint8_t c2, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f{0x30, uint8_t(data.size()), c1, c2};
    f.insert(f.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : f) sum += b;
    f.push_back(uint8_t(sum));
    std::string line = "SITE DISK 0 0 ";
    char hex[3];
    for (uint8_t b : f) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        line += hex;
    }
    return line;
}

// Speed bytes: 23-bit magnitude, lowest first, sign in bit 7 of the last.
std::vector<uint8_t> SpeedData(uint8_t port, int32_t speed) {
    const uint32_t m = uint32_t(speed < 0 ? -speed : speed);
    return {port, uint8_t(m), uint8_t(m >> 8), uint8_t(((m >> 16) & 0x7F) | (speed < 0 ? 0x80 : 0))};
}

void Send(SimServerModel& model, const std::string& line) {
    std::vector<uint8_t> reply;
    ASSERT_TRUE(model.ApplySiteDisk(line, reply)) << line;
}

struct MoveCase {
    const char* name;
    std::string command;
    uint32_t from;
    uint32_t frames;
    uint32_t expected;
};

} // namespace

TEST(SimServerFrameClock, PortsMoveAtTheirSpeed) {
    const MoveCase cases[] = {
        {"play", SiteLine(0x19, 0x02, {1}), 100, 10, 110},
        {"shuttle forwards x2", SiteLine(0x19, 0x10, SpeedData(1, 2000)), 100, 10, 120},
        {"shuttle backwards x1.5", SiteLine(0x19, 0x10, SpeedData(1, -1500)), 100, 10, 85},
        {"variable half speed", SiteLine(0x19, 0x12, SpeedData(1, 500)), 100, 10, 105},
        {"stopped holds", SiteLine(0x19, 0x00, {1}), 100, 10, 100},
        {"shuttle at 0 holds", SiteLine(0x19, 0x10, SpeedData(1, 0)), 100, 10, 100},
        {"backwards stops at the first frame", SiteLine(0x19, 0x10, SpeedData(1, -4000)), 5, 10, 0},
        // The record start as the manager sends it: a name block, then 19 03.
        // A new recording's length starts from 0.
        {"recording grows one a frame",
         SiteLine(0x10, 0x50, {7, 0x16, 0x01, 1, 1, 0, 0, 'R', '1', 0, 0x01, 0x19, 0x03, 1}), 40, 25, 25},
    };
    for (const MoveCase& c : cases) {
        SimServerModel model;
        model.SetPortPosition(1, c.from, 0);
        Send(model, c.command);
        model.StepFrames(c.frames);
        EXPECT_EQ(model.Port(1).position, c.expected) << c.name;
        EXPECT_EQ(model.Port(2).position, 0u) << c.name << ": other ports stay";
    }
}

TEST(SimServerFrameClock, SlowSpeedsAddUpAcrossFramesAndSpeedChangesCountFromThen) {
    SimServerModel model;
    Send(model, SiteLine(0x19, 0x12, SpeedData(0, 300)));
    for (int i = 0; i < 10; ++i) model.StepFrames(1);
    EXPECT_EQ(model.Port(0).position, 3u) << "0.3 of a frame ten times";
    // Pause, step, then play again: the pause held the position.
    Send(model, SiteLine(0x19, 0x00, {0}));
    model.StepFrames(50);
    EXPECT_EQ(model.Port(0).position, 3u);
    Send(model, SiteLine(0x19, 0x02, {0}));
    model.StepFrames(7);
    EXPECT_EQ(model.Port(0).position, 10u);
}

TEST(SimServerFrameClock, StatusReplyCarriesThePosition) {
    SimServerModel model;
    Send(model, SiteLine(0x19, 0x10, SpeedData(3, 3000)));
    model.StepFrames(100);
    const std::vector<uint8_t> status = model.TotalSystemStatus();
    // Joined data: 29 head bytes, then per port 42 bytes, no name (nothing
    // loaded), 5 + 9 more; the frames carry 255 data bytes after 4 header bytes.
    std::vector<uint8_t> joined;
    for (std::size_t at = 0; at + 4 < status.size(); at += 260)
        joined.insert(joined.end(), status.begin() + long(at + 4),
                      status.begin() + long(std::min(status.size() - 1, at + 259)));
    const std::size_t port3 = 29 + 3 * (42 + 14);
    const uint32_t position = uint32_t(joined[port3 + 14]) | (uint32_t(joined[port3 + 15]) << 8) |
                              (uint32_t(joined[port3 + 16]) << 16) | (uint32_t(joined[port3 + 17]) << 24);
    EXPECT_EQ(position, 300u);
}

TEST(SimServerFrameClock, RunningClockMovesAPlayingPort) {
    SimServerModel model;
    model.StartFrameClock(1000);
    Send(model, SiteLine(0x19, 0x02, {0}));
    bool moved = false;
    for (int i = 0; i < 200 && !moved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        moved = model.Port(0).position > 0;
    }
    EXPECT_TRUE(moved);
    model.StopFrameClock();
    const uint32_t held = model.Port(0).position;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(model.Port(0).position, held) << "a stopped clock moves nothing";
}

namespace {

SimClip DataClip(uint16_t fileId, uint8_t codec) {
    SimClip c;
    c.fileId = fileId;
    c.fileName = "C" + std::to_string(fileId);
    c.clipId = "100A";
    c.length = 1000;
    c.codec = codec;
    return c;
}

struct Change {
    SimServerModel::ClipChange kind;
    SimClip clip;
};

} // namespace

TEST(SimServerTranscode, FileAppearsLinkedGrowsAndCompletes) {
    SimServerModel model;
    model.AddClip(DataClip(10, 8));
    std::vector<Change> changes;
    model.SetClipObserver([&](SimServerModel::ClipChange k, const SimClip& c) { changes.push_back({k, c}); });

    ASSERT_EQ(model.StartTranscode(10, "TRS1"), 0);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, SimServerModel::ClipChange::Updated);   // the link first
    EXPECT_EQ(changes[1].kind, SimServerModel::ClipChange::Added);
    const uint16_t target = changes[1].clip.fileId;
    EXPECT_EQ(changes[0].clip.linkedFileId, int32_t(target));
    EXPECT_EQ(changes[1].clip.length, 0u);
    EXPECT_EQ(changes[1].clip.entryType, 0x80);
    // The record carries the link in bytes 94-95 and the codec in bits 20..23.
    const std::array<uint8_t, 432> r = changes[0].clip.ToRecord();
    EXPECT_EQ((r[94] << 8) | r[95], target);
    EXPECT_EQ(r[22] >> 4, 8);
    EXPECT_EQ(model.StartTranscode(10, "TRS2"), 4);   // one at a time per clip

    int32_t progress = -1, last = 0;
    uint32_t lastLength = 0;
    int polls = 0;
    while (model.TranscodeProgress(10, progress) && polls < 10) {
        ++polls;
        EXPECT_GT(progress, last);
        last = progress;
        const SimClip grown = changes.back().clip;
        EXPECT_EQ(grown.fileId, target);
        EXPECT_GE(grown.length, lastLength);
        lastLength = grown.length;
    }
    EXPECT_EQ(last, 100);
    EXPECT_EQ(lastLength, 1000u);   // the source's length
    EXPECT_FALSE(model.TranscodeProgress(10, progress));
    EXPECT_FALSE(model.AbortTranscode(10));   // nothing left to abort
}

TEST(SimServerTranscode, RefusalsAndFaults) {
    struct Case {
        const char* name;
        uint8_t codec;
        SimTranscodeFaults faults;
        int32_t startResult;
    };
    SimTranscodeFaults refuse;
    refuse.refuseWith = 12;
    const Case cases[] = {
        {"not a data clip", 5, {}, 5},
        {"refused with an error number", 8, refuse, 12},
    };
    for (const Case& c : cases) {
        SimServerModel model;
        model.AddClip(DataClip(10, c.codec));
        model.SetTranscodeFaults(c.faults);
        EXPECT_EQ(model.StartTranscode(10, "TRS1"), c.startResult) << c.name;
        EXPECT_EQ(model.Clips().size(), 1u) << c.name;
    }
    SimServerModel none;
    EXPECT_EQ(none.StartTranscode(10, "TRS1"), 2);   // no such clip

    // The file removed halfway: the transcode stops and the link goes.
    SimServerModel model;
    model.AddClip(DataClip(10, 8));
    SimTranscodeFaults removal;
    removal.removeAtPercent = 50;
    model.SetTranscodeFaults(removal);
    ASSERT_EQ(model.StartTranscode(10, "TRS1"), 0);
    int32_t progress = -1;
    EXPECT_TRUE(model.TranscodeProgress(10, progress));
    EXPECT_FALSE(model.TranscodeProgress(10, progress));
    ASSERT_EQ(model.Clips().size(), 1u);
    EXPECT_EQ(model.Clips()[0].linkedFileId, -1);

    // Aborted while running: the same.
    ASSERT_EQ(model.StartTranscode(10, "TRS2"), 0);
    ASSERT_EQ(model.Clips().size(), 2u);
    EXPECT_TRUE(model.AbortTranscode(10));
    ASSERT_EQ(model.Clips().size(), 1u);
    EXPECT_EQ(model.Clips()[0].linkedFileId, -1);
    SimStoredFile f;
    EXPECT_FALSE(model.File("TRS2.mxf", f, false));
}

// Figures wait for the lines a server receives: each is numbered in order
// and stamped with the time it was read, and a waiter gets only the ones
// after the number it last saw, also after the history was cleared.
TEST(SimServerCommandHistory, NumberedStampedAndReadFromANumberOn) {
    SimServerModel model;
    EXPECT_EQ(model.LastSiteCommandSeq(), 0u);
    EXPECT_TRUE(model.SiteCommandsAfter(0, 0).empty());

    const auto t0 = std::chrono::steady_clock::now();
    std::vector<uint8_t> reply;
    for (int port = 1; port <= 3; ++port)
        ASSERT_TRUE(model.ApplySiteDisk(SiteLine(0x19, 0x02, {uint8_t(port)}), reply,
                                        t0 + std::chrono::milliseconds(port)));
    EXPECT_FALSE(model.ApplySiteDisk("SITE DISK 0 0 zz", reply)) << "a bad line gets no number";
    EXPECT_EQ(model.LastSiteCommandSeq(), 3u);

    const std::vector<SimSiteCommand> newer = model.SiteCommandsAfter(1, 0);
    ASSERT_EQ(newer.size(), 2u);
    EXPECT_EQ(newer[0].seq, 2u);
    EXPECT_EQ(newer[0].port, 2);
    EXPECT_EQ(newer[0].receivedAt, t0 + std::chrono::milliseconds(2));
    EXPECT_EQ(newer[1].seq, 3u);
    EXPECT_EQ(newer[1].port, 3);
    EXPECT_EQ(model.SiteCommandsAfter(0, 0).size(), 3u);
    EXPECT_TRUE(model.SiteCommandsAfter(3, 0).empty());

    // Cleared: numbering goes on, and nothing before the clearing comes back.
    model.ClearReceived();
    EXPECT_TRUE(model.SiteCommandsAfter(1, 0).empty());
    Send(model, SiteLine(0x19, 0x02, {4}));
    const std::vector<SimSiteCommand> after = model.SiteCommandsAfter(1, 0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].seq, 4u);
    EXPECT_EQ(after[0].port, 4);
}

TEST(SimServerCommandHistory, AWaiterWakesOnTheNextLine) {
    SimServerModel model;
    Send(model, SiteLine(0x19, 0x02, {1}));
    std::vector<SimSiteCommand> got;
    std::thread waiter([&] { got = model.SiteCommandsAfter(1, 10000); });
    Send(model, SiteLine(0x19, 0x02, {5}));
    waiter.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].seq, 2u);
    EXPECT_EQ(got[0].port, 5);
}
