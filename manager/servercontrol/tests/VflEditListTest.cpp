// Edit lists as the server receives them: item bytes of every kind of clip,
// the remote-server table, the aux clip, the audio rules, the cue reset and
// the follow-up file of an appended clip.

#include "VFLObject.h"
#include "VflBinary.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <vector>

namespace {

constexpr quint32 kLocal = 0x11000001u;
constexpr int kRate25 = 25;

QByteArray patternEntry(quint16 fileId)
{
    QByteArray entry(432, '\0');
    for (int i = 0; i < entry.size(); ++i)
        entry[i] = char(i * 7 + 3);
    entry[2] = char(fileId >> 8);
    entry[3] = char(fileId);
    return entry;
}

VFLEntry makeClip(int in, int out, int length = 1000, quint32 serial = kLocal, quint16 fileId = 0x0102)
{
    VFLEntry e;
    e.file.serverSerial = serial;
    e.file.frameRate = kRate25;
    e.file.length = length;
    e.file.fileId = fileId;
    e.file.clipIdText = QStringLiteral("001A");
    e.file.fileName = QStringLiteral("CLIP%1").arg(fileId);
    e.file.startTimecode = 0x01000000;
    e.file.fileEntry = patternEntry(fileId);
    e.inOffset = in;
    e.outOffset = out;
    return e;
}

VFLObject makeList(std::vector<VFLEntry> clips)
{
    VFLObject list;
    list.name = QStringLiteral("PL001");
    list.localServer = qint32(kLocal);
    for (const VFLEntry& e : clips)
        list.clips.append(e);
    return list;
}

quint32 be32(const quint8* p) { return qFromBigEndian<quint32>(p); }
quint32 le32(const quint8* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 le16(const quint8* p) { return quint16(p[0] | p[1] << 8); }

struct Built {
    bool ok = false;
    QString error;
    VflBinary binary;
};

Built build(VFLObject& list, bool variable = true)
{
    Built b;
    b.ok = list.toVflData(b.binary, &b.error, variable);
    return b;
}

// The 100 bytes a plain file item must hold.
std::array<quint8, 100> expectedFileItem(const VFLEntry& e, quint8 channel, quint16 entryNumber, quint32 in,
                                         quint32 out)
{
    std::array<quint8, 100> item{};
    const auto* fe = reinterpret_cast<const quint8*>(e.file.fileEntry.constData());
    qToBigEndian<quint32>(e.file.serverSerial, item.data() + 4);
    item[10] = fe[2];
    item[11] = fe[3];
    std::copy(fe + 60, fe + 72, item.begin() + 12);
    std::copy(fe + 4, fe + 44, item.begin() + 24);
    item[68] = channel;
    qToLittleEndian<quint16>(entryNumber, item.data() + 69);
    qToBigEndian<quint32>(in, item.data() + 72);
    qToBigEndian<quint32>(out, item.data() + 76);
    item[80] = 0x08;
    return item;
}

std::array<quint8, 100> itemBytes(const VflBinary& b, int track, int index)
{
    std::array<quint8, 100> item{};
    std::copy(b.item(track, index), b.item(track, index) + 100, item.begin());
    return item;
}

} // namespace

TEST(VflEditList, PlainClipGivesFileItemsOnVideoAndEveryAudioTrack)
{
    VFLObject list = makeList({makeClip(100, 399)});
    Built b = build(list);
    ASSERT_TRUE(b.ok) << b.error.toStdString();
    EXPECT_EQ(itemBytes(b.binary, 0, 0), expectedFileItem(list.clips[0], 0, 1, 100, 399));
    for (int k = 1; k <= 8; ++k) {
        ASSERT_EQ(b.binary.count(k), 1) << k;
        auto expected = expectedFileItem(list.clips[0], quint8(k), 1, 100, 399);
        expected[80] |= 0x02;  // audio cut at the end
        expected[88] = 1;
        EXPECT_EQ(itemBytes(b.binary, k, 0), expected) << "track " << k;
    }
    EXPECT_EQ(b.binary.header()[1], 0);
    EXPECT_EQ(b.binary.header()[4], 0);
}

TEST(VflEditList, StillsAndSpeedsCarryTheirPlayDurationAsTimecode)
{
    struct Case {
        int speed, in, out;
        quint32 bcd;     // play duration at 25 frames per second
        quint32 outWritten;
    };
    const Case cases[] = {
        {0, 10, 59, 0x00000200, 10},     // still of 50 frames
        {50, 0, 99, 0x00000800, 99},     // 200 frames
        {30, 0, 99, 0x00001309, 99},     // 334 frames, rounded up
    };
    for (const Case& c : cases) {
        VFLEntry clip = makeClip(c.in, c.out);
        clip.speed = c.speed;
        VFLObject list = makeList({clip});
        Built b = build(list);
        ASSERT_TRUE(b.ok) << c.speed;
        const quint8* v = b.binary.item(0, 0);
        EXPECT_EQ(be32(v + 72), quint32(c.in)) << c.speed;
        EXPECT_EQ(be32(v + 76), c.outWritten) << c.speed;
        EXPECT_EQ(v[80], 0x09) << c.speed;
        EXPECT_EQ(le32(v + 84), c.bcd) << c.speed;
        // Not at normal speed: the audio is a mute item of the same length.
        const quint8* a = b.binary.item(1, 0);
        EXPECT_EQ(a[0], VflBinary::kMuteItem) << c.speed;
        EXPECT_EQ(a[68], 1) << c.speed;
        EXPECT_EQ(le32(a + 84), c.bcd) << c.speed;
        EXPECT_EQ(be32(a + 4), 0u) << "mute items carry no file";
    }
}

TEST(VflEditList, FixedLayoutHoldsOneHundredItemsAndLooksAtEveryClipForShortOnes)
{
    std::vector<VFLEntry> clips;
    for (int i = 0; i < 120; ++i)
        clips.push_back(makeClip(0, 19));
    VFLObject list = makeList(clips);

    QByteArray header, fixed, variable;
    QString error;
    ASSERT_TRUE(list.buildVflFile(&header, &fixed, &error, false));
    EXPECT_EQ(header.size(), 264);
    EXPECT_EQ(fixed.size(), 90300);
    EXPECT_EQ(quint8(fixed[264]) << 8 | quint8(fixed[265]), 100);
    EXPECT_EQ(quint8(fixed[264 + 10004]) << 8 | quint8(fixed[265 + 10004]), 100) << "audio track 1";

    header.clear();
    ASSERT_TRUE(list.buildVflFile(&header, &variable, &error, true));
    EXPECT_EQ(variable.size(), 264 + 9 * (4 + 120 * 100));
    EXPECT_EQ(quint8(variable[264]) << 8 | quint8(variable[265]), 120);

    // A short clip beyond the first hundred still takes the audio away.
    list.clips[110].outOffset = 4;
    Built b = build(list, false);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.binary.count(0), 100);
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(b.binary.count(k), 0) << k;
}

TEST(VflEditList, RemoteServersFillTheHeaderTable)
{
    constexpr quint32 kRemote = 0x22000002u;
    {
        VFLObject list = makeList({makeClip(0, 99), makeClip(0, 99, 1000, kRemote), makeClip(0, 99, 1000, kRemote)});
        Built b = build(list);
        ASSERT_TRUE(b.ok);
        const quint8* h = b.binary.header();
        EXPECT_EQ(h[1], 2);
        EXPECT_EQ(h[4], 1);
        const quint8 entry[8] = {0x22, 0x00, 0x00, 0x02, 2, 1, 0, 0};
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h + 8), 8), QByteArray(reinterpret_cast<const char*>(entry), 8));
        RemoteServerNeeds needs;
        int receive = -1;
        QString error;
        ASSERT_TRUE(list.remoteServerNeeds(&needs, &receive, &error));
        EXPECT_EQ(receive, 2);
        EXPECT_EQ(needs.value(QStringLiteral("22000002")), 2);
        EXPECT_EQ(needs.size(), 1);
    }
    {
        VFLObject list = makeList({makeClip(0, 99, 1000, kRemote), makeClip(0, 99, 1000, 0xFFFFFFFFu)});
        Built b = build(list);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.binary.header()[4], 1) << "an unknown server is not counted";
        EXPECT_EQ(b.binary.header()[8 + 4], 1);
    }
    {
        std::vector<VFLEntry> clips;
        for (quint32 i = 0; i < 33; ++i)
            clips.push_back(makeClip(0, 99, 1000, 0x30000000u + i));
        VFLObject list = makeList(clips);
        Built b = build(list);
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(b.error, QStringLiteral("Can not load playlist for the number of remote servers exceeds the maximum limit."));
        clips.pop_back();
        VFLObject fits = makeList(clips);
        EXPECT_TRUE(build(fits).ok) << "32 remote servers fit";
    }
}

TEST(VflEditList, AuxClipTakesTheTracksOfItsMasks)
{
    VFLEntry aux = makeClip(50, 149, 1000, kLocal, 0x0900);
    {
        VFLObject list = makeList({makeClip(0, 299)});
        list.hasAuxClip = true;
        list.auxClip = aux;
        list.auxOutputTracks = 0xFFFF;
        Built b = build(list);
        ASSERT_TRUE(b.ok);
        for (int k = 1; k <= 8; ++k) {
            ASSERT_EQ(b.binary.count(k), 1) << k;
            EXPECT_EQ(itemBytes(b.binary, k, 0), [&] {
                auto item = expectedFileItem(aux, quint8(k), 0, 50, 149);
                item[69] = 0xC8;
                item[70] = 0xC3;
                return item;
            }()) << "track " << k;
        }
    }
    {
        VFLObject list = makeList({makeClip(0, 299)});
        list.hasAuxClip = true;
        list.auxClip = aux;
        list.auxOutputTracks = 0x0C;
        list.auxSourceTracks = 0x03;
        list.preRoll = 30;
        Built b = build(list);
        ASSERT_TRUE(b.ok);
        // Pre-roll moves the aux in point earlier by 30 frames.
        EXPECT_EQ(b.binary.item(3, 0)[68], 1);
        EXPECT_EQ(b.binary.item(4, 0)[68], 2);
        EXPECT_EQ(be32(b.binary.item(3, 0) + 72), 20u);
        EXPECT_EQ(be32(b.binary.item(3, 0) + 76), 149u);
        EXPECT_EQ(le16(b.binary.item(4, 0) + 69), 0xC3C8);
        for (int k : {1, 2, 5, 6, 7, 8}) {
            ASSERT_EQ(b.binary.count(k), 1) << k;
            EXPECT_EQ(b.binary.item(k, 0)[68], k) << k;
            EXPECT_EQ(le16(b.binary.item(k, 0) + 69), 1) << k;
        }
    }
}

TEST(VflEditList, AudioSplitsShortAudioAndInvalidAudioClips)
{
    // The middle clip's audio is pushed 5 frames into the next: 12 - 5 = 7
    // frames is too short for an audio item; the list goes on.
    {
        VFLEntry middle = makeClip(0, 11);
        middle.audioSplitType = 2;
        middle.audioSplitOffset = 5;
        VFLObject list = makeList({makeClip(0, 19), middle, makeClip(0, 19)});
        Built b = build(list);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.binary.count(0), 3);
        ASSERT_EQ(b.binary.count(1), 2);
        EXPECT_EQ(le16(b.binary.item(1, 0) + 69), 1);
        EXPECT_EQ(be32(b.binary.item(1, 0) + 76), 24u) << "first clip's audio runs 5 frames longer";
        EXPECT_EQ(le16(b.binary.item(1, 1) + 69), 3);
    }
    // The next clip's split pushes the middle clip's audio out past its file:
    // the audio ends there, video and load go on.
    {
        VFLEntry next = makeClip(0, 99);
        next.audioSplitType = 2;
        next.audioSplitOffset = 3;
        VFLObject list = makeList({makeClip(0, 99), makeClip(0, 99, 100), next});
        Built b = build(list);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.binary.count(0), 3);
        for (int k = 1; k <= 8; ++k)
            EXPECT_EQ(b.binary.count(k), 1) << k;
    }
}

TEST(VflEditList, SwapPointsCloserThanTenFramesMergeIntoTheFollowingSegment)
{
    VFLEntry clip = makeClip(0, 99);
    AudioSwapPoint first{40, {2, 1, 0, 0, 0, 0, 0, 0}};
    AudioSwapPoint second{45, {3, 0, 4, 4, 5, 6, 7, 8}};
    clip.swapPoints = {first, second};
    VFLObject list = makeList({clip});
    Built b = build(list);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.binary.count(1), 2);
    EXPECT_EQ(be32(b.binary.item(1, 0) + 72), 0u);
    EXPECT_EQ(be32(b.binary.item(1, 0) + 76), 39u);
    EXPECT_EQ(be32(b.binary.item(1, 1) + 72), 40u);
    EXPECT_EQ(be32(b.binary.item(1, 1) + 76), 99u);
    EXPECT_EQ(b.binary.item(1, 1)[68], 3);
    // A silent channel is a mute item playing its own track number.
    EXPECT_EQ(b.binary.item(2, 1)[0], VflBinary::kMuteItem);
    EXPECT_EQ(b.binary.item(2, 1)[68], 2);
    EXPECT_EQ(be32(b.binary.item(2, 1) + 4), 0u);
    EXPECT_EQ(b.binary.item(3, 1)[68], 4);
}

TEST(VflEditList, VideoTransitionIntoTheNextClip)
{
    VFLEntry next = makeClip(0, 99);
    next.videoEffectType = 1;
    next.videoEffectDuration = 0x0000000A;  // 10 frames
    VFLObject list = makeList({makeClip(0, 99), next, makeClip(0, 99)});
    Built b = build(list);
    ASSERT_TRUE(b.ok);
    const quint8* item = b.binary.item(0, 0);
    EXPECT_EQ(item[80], 0x38);
    EXPECT_EQ(item[92], 6);
    EXPECT_EQ(le16(item + 94), 0x0010);
    EXPECT_EQ(b.binary.item(0, 1)[92], 0) << "the third clip has no transition";
}

TEST(VflEditList, CueBeyondTheListIsResetToTheStart)
{
    VFLObject list = makeList({makeClip(0, 99), makeClip(0, 99)});  // 200 frames = 00:00:08:00
    list.cuePosition = 0x00000800;
    ASSERT_TRUE(build(list).ok);
    EXPECT_EQ(list.cuePosition, 0u);
    list.cuePosition = 0x00000718;  // 199 frames
    ASSERT_TRUE(build(list).ok);
    EXPECT_EQ(list.cuePosition, 0x00000718u);
}

TEST(VflEditList, InvalidClipsAndMissingFillerRefuseTheLoad)
{
    struct Case {
        const char* name;
        VFLEntry clip;
        const char* error;
    };
    VFLEntry outPastEnd = makeClip(0, 1000);
    VFLEntry reverse = makeClip(50, 40);
    VFLEntry backwards = makeClip(0, 99);
    backwards.speed = -50;
    VFLEntry filler = makeClip(0, 99);
    filler.useDummyFiller = true;
    const Case cases[] = {
        {"out past the end", outPastEnd, "Cannot load the playlist.\n Invalid clip In or Out.\n Clip ID 001A (No.01)."},
        {"in after out", reverse, "Cannot load the playlist.\n Invalid clip In or Out.\n Clip ID 001A (No.01)."},
        {"negative speed", backwards, "Cannot load the playlist.\n Invalid clip In or Out.\n Clip ID 001A (No.01)."},
        {"no filler", filler, "Cannot load the playlist.\n Cannot find the dummy filler clip.\n Clip ID 11000001:001A (No.01)."},
    };
    VFLObject::setFileLookup([](const QString&, const QString&, ServerFileInfo*) { return false; });
    for (const Case& c : cases) {
        VFLObject list = makeList({makeClip(0, 99), c.clip});
        Built b = build(list);
        EXPECT_FALSE(b.ok) << c.name;
        EXPECT_EQ(b.error, QString::fromLatin1(c.error)) << c.name;
    }
    VFLObject::setFileLookup(nullptr);
}

TEST(VflEditList, FillerItemPlaysTheLocalFillerClip)
{
    const VFLEntry fillerClip = makeClip(0, 9999, 10000, kLocal, 0x0777);
    QString askedServer, askedName;
    VFLObject::setFileLookup([&](const QString& server, const QString& name, ServerFileInfo* f) {
        askedServer = server;
        askedName = name;
        *f = fillerClip.file;
        return true;
    });
    VFLEntry clip = makeClip(0, 49, 1000, 0x22000002u);
    clip.useDummyFiller = true;
    VFLObject list = makeList({clip});
    Built b = build(list);
    VFLObject::setFileLookup(nullptr);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(askedServer, QStringLiteral("11000001"));
    EXPECT_EQ(askedName, QStringLiteral("VFLFILLERCLIP"));
    auto expected = expectedFileItem(fillerClip, 0, 1, 0, 0);
    expected[80] |= 0x01;
    qToLittleEndian<quint32>(0x00000200, expected.data() + 84);  // 50 frames
    EXPECT_EQ(itemBytes(b.binary, 0, 0), expected);
    EXPECT_EQ(b.binary.header()[4], 0) << "the filler is the local server's";
    EXPECT_EQ(b.binary.item(1, 0)[0], VflBinary::kMuteItem);
}

TEST(VflEditList, AppendedClipFollowUpFile)
{
    VFLObject list = makeList({makeClip(0, 99), makeClip(0, 99), makeClip(10, 59)});
    QByteArray header, file;
    QString error;
    ASSERT_TRUE(list.buildVflFile(&header, &file, &error, true));
    header[1] = 2;  // stored header: the follow-up keeps it as it stands

    QByteArray followUp;
    qint32 editPosition = -1;
    ASSERT_TRUE(list.buildAddClipVfl(header, &followUp, &editPosition));
    ASSERT_EQ(followUp.size(), 90300);
    EXPECT_EQ(followUp.left(264), header);
    EXPECT_EQ(editPosition, 200);
    auto tracks = [&] { return reinterpret_cast<const quint8*>(followUp.constData()) + 264; };
    auto trackItem = [&](int track, int index) { return tracks() + track * 10004 + 4 + index * 100; };
    auto trackCount = [&](int track) { return tracks()[track * 10004] << 8 | tracks()[track * 10004 + 1]; };
    EXPECT_EQ(trackCount(0), 2);
    EXPECT_EQ(trackItem(0, 0)[0], VflBinary::kKeepPlaying);
    EXPECT_EQ(le16(trackItem(0, 1) + 69), 3);
    EXPECT_EQ(be32(trackItem(0, 1) + 72), 10u);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(trackCount(k), 2) << k;
        EXPECT_EQ(trackItem(k, 0)[0], VflBinary::kKeepPlaying) << k;
        EXPECT_EQ(trackItem(k, 0)[80], 0x02) << k;
        EXPECT_EQ(trackItem(k, 0)[88], 1) << k;
        EXPECT_EQ(trackItem(k, 1)[0], VflBinary::kFileItem) << k;
        EXPECT_EQ(trackItem(k, 1)[68], k) << k;
    }

    // A playing clip of 5 frames: the audio runs on.
    VFLObject shortList = makeList({makeClip(0, 99), makeClip(0, 4), makeClip(0, 99)});
    followUp.clear();
    editPosition = 7;
    ASSERT_TRUE(shortList.buildAddClipVfl(header, &followUp, &editPosition));
    EXPECT_EQ(editPosition, 7) << "a given edit position stands";
    ASSERT_EQ(followUp.size(), 90300);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(trackCount(k), 1) << k;
        EXPECT_EQ(trackItem(k, 0)[0], VflBinary::kRunOnAudio) << k;
    }

    // A clip of another server is refused before anything is written.
    VFLObject network = makeList({makeClip(0, 99), makeClip(0, 99, 1000, 0x22000002u)});
    followUp.clear();
    EXPECT_FALSE(network.buildAddClipVfl(header, &followUp, &editPosition));
    EXPECT_TRUE(followUp.isEmpty());
    VFLObject single = makeList({makeClip(0, 99)});
    EXPECT_FALSE(single.buildAddClipVfl(header, &followUp, &editPosition));
}
