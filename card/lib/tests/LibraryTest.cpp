// The library entry on simulated cards: resource lists, resources and their
// reservations, the version record, and flows turned into path records.
#include "BoardRig.h"
#include "CKvbIfDevice.h"
#include "CQtx60Flow.h"
#include "CVmx214Util.h"
#include "VideoFormats.h"

#include <KvbIf.h>
#include <Timecode.h>
#include <platform/FileVersion.h>

using namespace libtest;
using namespace KvbIf;

namespace {

struct LibRig
{
    explicit LibRig(uint16_t id = 0x90C0) : rig(id), firmware(rig.card->startFirmware()), lib(CreateKvbIfLib(2))
    {
        // A reboot long enough that the driver sees the card leave its
        // running state however late its reset work runs.
        rig.card->setBootTimeMs(1000);
        // Before Initialise: kept for it.
        EXPECT_EQ(lib->SetLogHandler(LogLines::sink, &log, 4, ~0), 0xC0000002u);
    }

    // Initialise as the controller does: ask for the size, then the records.
    uint32_t open()
    {
        int count = 0;
        uint32_t r = lib->Initialise(0, nullptr, &count);
        if (r != 0)
            return r;
        records.assign(static_cast<size_t>(count), ResourceRecord{});
        return lib->Initialise(0, records.data(), &count);
    }
    const ResourceRecord& named(const char* name) const
    {
        for (const auto& r : records)
            if (std::strcmp(r.name, name) == 0)
                return r;
        ADD_FAILURE() << "no record " << name;
        return records.front();
    }

    cardtest::CardRig rig;
    simcard::SimFirmware& firmware;
    LogLines log;
    boost::shared_ptr<IQtx60Lib> lib;
    std::vector<ResourceRecord> records;
};

ResourceRecord mode(uint8_t m)
{
    ResourceRecord r{};
    r.direction = m;  // the byte at offset 8 is the mode asked for
    return r;
}

} // namespace

TEST(CardLibrary, ListsTheResourcesOfBothBoards)
{
    const struct
    {
        uint16_t id;
        int count;
        const char* first;
    } boards[] = {{0x90C0, 18, "QTX60_SYSTEM"}, {0x9091, 6, "VMX214_SYSTEM"}};
    for (const auto& b : boards) {
        SCOPED_TRACE(b.first);
        LibRig l(b.id);
        EXPECT_EQ(l.lib->Initialise(0, nullptr, nullptr), 0xC0000001u) << "no count";
        int count = 0;
        ASSERT_EQ(l.lib->Initialise(0, nullptr, &count), 0u);
        EXPECT_EQ(count, b.count);
        std::vector<ResourceRecord> small(static_cast<size_t>(b.count - 1), mode(0x5A));
        count = b.count - 1;
        EXPECT_EQ(l.lib->Initialise(0, small.data(), &count), 0u) << "the size only";
        EXPECT_EQ(count, b.count);
        EXPECT_EQ(small[0].direction, 0x5A) << "nothing copied";
        ASSERT_EQ(l.open(), 0u);
        EXPECT_STREQ(l.records[0].name, b.first);
        for (const auto& r : l.records) {
            EXPECT_EQ(r.deviceId, b.id);
            EXPECT_EQ(r.slotNumber, 0);
        }
        EXPECT_EQ(l.lib->ResetBoard(2), 0u);
        EXPECT_EQ(l.log.count("Reset  2"), 1) << "the log handler set before Initialise took effect";
    }
}

TEST(CardLibrary, RefusesUnknownBoardsAndWorksOnlyWhenOpen)
{
    LibRig l(0x7501);
    int count = 0;
    EXPECT_NE(l.lib->Initialise(0, nullptr, &count), 0u);
    EXPECT_EQ(l.lib->ResetBoard(2), 0xC0000002u);
    EXPECT_EQ(l.lib->ConfigSystemFormat(2, 2), 0xC0000002u);
    uint32_t index = 0;
    EXPECT_EQ(l.lib->GetResultRingIndex(&index), 0xC0000002u);
    EXPECT_EQ(l.lib->SetLogHandler(nullptr, nullptr, 0, 0), 0xC0000002u);
    EXPECT_EQ(l.lib->Nop(1, 2, 3), 0u);
}

TEST(CardLibrary, ResourcesReserveTheirPortOnce)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60RscSdi> sdi, again, wrong;
    EXPECT_NE(l.lib->GetRscSdi(wrong, nullptr), 0u);
    EXPECT_FALSE(wrong);
    EXPECT_NE(l.lib->GetRscSdi(wrong, &l.named("QTX60_TESK_1")), 0u) << "a codec record";
    EXPECT_FALSE(wrong);

    ASSERT_EQ(l.lib->GetRscSdi(sdi, &l.named("QTX60_SDI_IO2")), 0u);
    ASSERT_TRUE(sdi);
    EXPECT_EQ(l.lib->GetRscSdi(again, &l.named("QTX60_SDI_IO2")), 0xC0000009u) << "already reserved";
    EXPECT_FALSE(again);
    sdi.reset();
    EXPECT_EQ(l.lib->GetRscSdi(again, &l.named("QTX60_SDI_IO2")), 0u) << "freed with the first";

    // A port byte of two bits names no port: refused, not handed out unreserved.
    ResourceRecord twoBits = l.named("QTX60_SDI_IO3");
    twoBits.portNumber = 0x05;
    EXPECT_NE(l.lib->GetRscSdi(wrong, &twoBits), 0u);
    EXPECT_FALSE(wrong);

    // Modes: baseband only from an input; a fixed port takes no video format.
    EXPECT_EQ(again->ConfigBasebandFormat(1920, 1080, 0, 0, 0), 0xC0000001u) << "mode 0";
    const ResourceRecord input = mode(1), bogus = mode(3);
    EXPECT_EQ(again->Config(&bogus), 0xC0000001u);
    EXPECT_EQ(again->Config(&input), 0u);
    EXPECT_EQ(again->GetMode(), 1);
    EXPECT_NE(again->ConfigBasebandFormat(1920, 1080, 0, 0, 0), 0xC0000001u) << "forwarded";
    ResourceRecord fixed = l.named("QTX60_SDI_IO4");
    fixed.direction = 0x80;
    boost::shared_ptr<IQtx60RscSdi> fixedPort;
    ASSERT_EQ(l.lib->GetRscSdi(fixedPort, &fixed), 0u);
    EXPECT_EQ(fixedPort->GetMode(), 0x80);
    uint32_t value = 0;
    EXPECT_EQ(fixedPort->ConfigVideoFormat(2, 0, 2, &value), 0xC0000003u);
    EXPECT_EQ(fixedPort->GetMode(), 0x80);

    boost::shared_ptr<IQtx60RscData> data;
    ASSERT_EQ(l.lib->GetRscData(data, &l.named("QTX60_DATA1")), 0u);
    EXPECT_EQ(data->GetMode(), 2);
    uint32_t format[7] = {};
    EXPECT_EQ(data->GetVideoFormat(format), 0u);
    EXPECT_EQ(format[0], 1920u);
    EXPECT_EQ(format[1], 1080u);
    EXPECT_EQ(format[4], 30000u) << "1080i at 29.97";
    EXPECT_EQ(format[5], 1001u);
}

TEST(CardLibrary, SubCodecsFollowOneAnother)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60RscCodec> c[4];
    const char* names[4] = {"QTX60_TESK_1", "QTX60_TESK_2", "QTX60_TESK_3", "QTX60_TESK_4"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(l.lib->GetRscCodec(c[i], &l.named(names[i])), 0u) << names[i];
    EXPECT_EQ(c[0]->AddSubCodec(c[1]), 0u);
    EXPECT_EQ(c[0]->AddSubCodec(c[3]), 0xC0000001u) << "not the next chip";
    EXPECT_EQ(c[0]->AddSubCodec(c[2]), 0u);
    EXPECT_EQ(c[0]->AddSubCodec(c[1]), 0xC0000001u) << "already linked";
    EXPECT_EQ(c[0]->AddSubCodec(nullptr), 0xC0000001u);

    const ResourceRecord encoder = mode(0x10);
    ASSERT_EQ(c[0]->Config(&encoder), 0u);
    EXPECT_EQ(l.firmware.initRecord()[4 + 7], 0x441u) << "chip 0 encodes, chips 1 and 2 released to serve it";
}

TEST(CardLibrary, VersionRecordWithTheFileVersions)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60System> system;
    ASSERT_EQ(l.lib->GetSystem(system, &l.records[0]), 0u);
    EXPECT_EQ(system->GetVersionInfo(nullptr), 0xC0000001u);
    VersionRecord v{};
    EXPECT_EQ(system->GetVersionInfo(&v), 0u);
    EXPECT_EQ(v.apiVersion, 0x01001600u) << "the library's own version";
    DWORD most = 0, least = 0;
    ASSERT_TRUE(platform::GetFileVersion(platform::GetSystemDirectory() + "\\drivers\\kvbcard.sys", most, least));
    EXPECT_EQ(v.driverVersion, (most >> 16) << 24 | (most & 0xFF) << 16 | (least >> 16) << 8 | (least & 0xFF))
        << "the simulated driver's";

    platform::UnregisterFileVersion("qtx60.dll");
    VersionRecord w{};
    EXPECT_EQ(system->GetVersionInfo(&w), 0x80000001u) << "filled all the same";
    EXPECT_EQ(w.apiVersion, 0u);
    EXPECT_EQ(w.driverVersion, v.driverVersion);
    platform::RegisterFileVersion("qtx60.dll", 0x00010000, 0x00160000);
}

TEST(CardLibrary, CommandDataFitsItsPacket)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60System> system;
    ASSERT_EQ(l.lib->GetSystem(system, &l.records[0]), 0u);
    std::vector<uint8_t> bytes(229, 0x11);
    uint32_t before = l.firmware.count(0x2060);
    EXPECT_EQ(system->SendCommandData(bytes.data(), 1, 2, 229), 0xC0000001u);
    EXPECT_EQ(l.firmware.count(0x2060), before);
    EXPECT_EQ(system->SendCommandData(bytes.data(), 1, 2, 228), 0u);
    EXPECT_EQ(l.firmware.count(0x2060), before + 1);
    EXPECT_EQ(system->GetUtil(), system->GetUtil());
    EXPECT_NE(system->GetUtil(), nullptr);
}

TEST(CardFlow, ChainsBecomePathRecords)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60RscSdi> sdi0, sdi2;
    boost::shared_ptr<IQtx60RscCodec> codec1;
    boost::shared_ptr<IQtx60RscData> data2;
    ASSERT_EQ(l.lib->GetRscSdi(sdi0, &l.named("QTX60_SDI_IO1")), 0u);
    ASSERT_EQ(l.lib->GetRscSdi(sdi2, &l.named("QTX60_SDI_IO3")), 0u);
    ASSERT_EQ(l.lib->GetRscCodec(codec1, &l.named("QTX60_TESK_2")), 0u);
    ASSERT_EQ(l.lib->GetRscData(data2, &l.named("QTX60_DATA3")), 0u);
    const ResourceRecord output = mode(2), input = mode(1), decoder = mode(0x20);
    ASSERT_EQ(sdi0->Config(&output), 0u);
    ASSERT_EQ(codec1->Config(&decoder), 0u);

    auto flow = CreateQtx60Flow();
    EXPECT_EQ(flow->Apply(0, 0), 0xC0000001u) << "empty";
    EXPECT_EQ(flow->Close(), 0xC0000001u);
    ASSERT_EQ(flow->PushSrcBack(sdi0), 0u);
    ASSERT_EQ(flow->PushSrcBack(codec1), 0u);
    ASSERT_EQ(flow->PushSrcBack(data2), 0u);
    l.log.lines.clear();
    EXPECT_EQ(flow->Apply(0, 0), 0u);
    // SDI port 0 from codec 1 (0x21), codec 1 from data channel 2 (0x32).
    EXPECT_EQ(l.log.count("VPath  0011 33 0 0 12800 0"), 1);

    // A closed one-element chain ends the port: SDI 2 gets "none".
    ASSERT_EQ(sdi2->Config(&input), 0u);
    auto single = CreateQtx60Flow();
    ASSERT_EQ(single->PushSrcBack(sdi2), 0u);
    EXPECT_EQ(single->Close(), 0xC0000001u) << "an input ends no chain";
    ASSERT_EQ(sdi2->Config(&output), 0u);
    ASSERT_EQ(single->Close(), 0u);
    l.log.lines.clear();
    EXPECT_EQ(single->Apply(0, 0), 0u);
    EXPECT_EQ(l.log.count("VPath  0001 983040 0 0 0 0"), 1) << "byte 10 = 0x0F";

    // A data channel feeds, it is never fed.
    auto bad = boost::shared_ptr<CQtx60Flow>(new CQtx60Flow);
    ASSERT_EQ(bad->PushSrcBack(data2), 0u);
    ASSERT_EQ(bad->PushSrcBack(sdi2), 0u);
    l.log.lines.clear();
    EXPECT_EQ(bad->Apply(0, 0), 0xC0000001u);
    EXPECT_EQ(l.log.count("VPath"), 0);

    // A refused link leaves the chain; a front push keeps the closed flag.
    auto keep = boost::shared_ptr<CQtx60Flow>(new CQtx60Flow);
    ASSERT_EQ(keep->PushSrcBack(sdi2), 0u);
    ASSERT_EQ(keep->Close(), 0u);
    EXPECT_EQ(keep->PushSrcBack(sdi0), 0xC0000001u) << "an output feeds no output";
    EXPECT_EQ(keep->Length(), 1u);
    EXPECT_EQ(keep->PushSrcFront(data2), 0u);
    EXPECT_TRUE(keep->Closed());
}

TEST(CardRoad, LibraryAsTheControllerUsesIt)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    ASSERT_EQ(l.records.size(), 18u);
    ASSERT_EQ(l.lib->ResetBoard(2), 0u);
    boost::shared_ptr<IQtx60System> system;
    ASSERT_EQ(l.lib->GetSystem(system, &l.records[0]), 0u);
    VersionRecord version{};
    EXPECT_EQ(system->GetVersionInfo(&version), 0u);

    // Every resource of the board, held at once.
    std::vector<boost::shared_ptr<void>> held;
    for (const ResourceRecord& r : l.records) {
        SCOPED_TRACE(r.name);
        uint32_t result = 0;
        switch (r.resourceType) {
        case kResourceSystem: {
            boost::shared_ptr<IQtx60System> p;
            result = l.lib->GetSystem(p, &r);
            held.push_back(p);
            break;
        }
        case kResourceSdi: {
            boost::shared_ptr<IQtx60RscSdi> p;
            result = l.lib->GetRscSdi(p, &r);
            held.push_back(p);
            break;
        }
        case kResourceCodec: {
            boost::shared_ptr<IQtx60RscCodec> p;
            result = l.lib->GetRscCodec(p, &r);
            held.push_back(p);
            break;
        }
        case kResourceData: {
            boost::shared_ptr<IQtx60RscData> p;
            result = l.lib->GetRscData(p, &r);
            held.push_back(p);
            break;
        }
        case kResourceRs422: {
            boost::shared_ptr<IQtx60RscRs422> p;
            result = l.lib->GetRscRs422(p, &r);
            held.push_back(p);
            break;
        }
        default: continue;
        }
        EXPECT_EQ(result, 0u);
        EXPECT_TRUE(held.back());
    }
    EXPECT_EQ(held.size(), 17u) << "all but the vertical sync";
}

TEST(CardRoad, TwoCardsInOneProcess)
{
    cardtest::SetWaitScale(0.2);
    simcard::SimPciBus bus;
    auto qtx = std::make_shared<simcard::SimCard>(0x90C0);
    auto kvb = std::make_shared<simcard::SimCard>(0x9091);
    ASSERT_GE(bus.addCard(qtx), 0);
    ASSERT_GE(bus.addCard(kvb), 0);
    qtx->setBootTimeMs(1000);
    kvb->setBootTimeMs(1000);
    qtx->startFirmware();
    kvb->startFirmware();

    auto first = CreateKvbIfLib(2), second = CreateKvbIfLib(2);
    int count = 0;
    ASSERT_EQ(first->Initialise(0, nullptr, &count), 0u);
    EXPECT_EQ(count, 18);
    std::vector<ResourceRecord> records(6);
    count = 6;
    ASSERT_EQ(second->Initialise(1, records.data(), &count), 0u);
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(records[2].name, "VMX214_SDI_INPUT");
    EXPECT_EQ(records[2].slotNumber, 1) << "the slot given to Initialise";

    // Each library reserves on its own card.
    boost::shared_ptr<IQtx60RscSdi> a, b;
    EXPECT_EQ(second->GetRscSdi(a, &records[2]), 0u);
    EXPECT_EQ(second->GetRscSdi(b, &records[2]), 0xC0000009u);
    EXPECT_EQ(first->ResetBoard(2), 0u);
    EXPECT_EQ(second->ResetBoard(2), 0u);
}

TEST(CardLibrary, Rs422CommandsAndTheirReplies)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    l.firmware.setDeckStatus({0x20, 0x00, 0x81, 0x00});
    boost::shared_ptr<IQtx60RscRs422> port;
    ASSERT_EQ(l.lib->GetRscRs422(port, &l.named("QTX60_RS422_IF_2")), 0u);
    const ResourceRecord deck = mode(1);
    EXPECT_EQ(port->Config(&deck), 0u);

    uint8_t bytes[25] = {0x61, 0x20, 0x0F};
    EXPECT_EQ(port->SendTxCmd(bytes, 25, nullptr), 0xC0000001u);
    EXPECT_EQ(port->SendTxCmd(bytes, 0, nullptr), 0xC0000001u);
    // Status sense: the deck answers 0x74 0x20 and its four status bytes.
    uint8_t reply[4] = {};
    uint32_t length = 0, status = 0;
    const Rs422ReplyRecord small{reply, sizeof reply, &length, &status};
    EXPECT_EQ(port->SendTxCmd(bytes, 3, &small), 0xC0000001u) << "longer than the room";
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 4), (std::vector<uint8_t>{0x74, 0x20, 0x20, 0x00}));

    uint8_t full[24] = {};
    const Rs422ReplyRecord room{full, sizeof full, &length, &status};
    EXPECT_EQ(port->SendTxCmd(bytes, 3, &room), 0u);
    EXPECT_EQ(std::vector<uint8_t>(full, full + 6), (std::vector<uint8_t>{0x74, 0x20, 0x20, 0x00, 0x81, 0x00}));
    EXPECT_EQ(port->ReadRxReply(full, 0, &length, &status), 0xC0000001u);

}

TEST(CardLibrary, SystemPacketsBuiltByTheSystemResource)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60System> system;
    ASSERT_EQ(l.lib->GetSystem(system, &l.records[0]), 0u);

    ASSERT_EQ(system->SetSystemValue(5, 7), 0u);
    auto p = l.firmware.lastPacket(0x2008);
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ(p[0], 24u);
    EXPECT_EQ(p[4], 5u);
    EXPECT_EQ(p[5], 7u);

    const uint8_t data[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(system->SendCommandData(data, 0x11, 0x22, 5), 0u);
    p = l.firmware.lastPacket(0x2060);
    ASSERT_GE(p.size(), 8u);
    EXPECT_EQ(p[0], 0x100u);
    EXPECT_EQ(p[4], 0x11u);
    EXPECT_EQ(p[5], 0x22u);
    EXPECT_EQ(p[6], 5u);
    EXPECT_EQ(p[7], 0x04030201u);

    // One hour at 29.97 drop-frame goes out as the BCD timecode 01:00:00;00.
    const cmn::timecode_format format = cmn::timecode_format_of_rate(29, true);
    ASSERT_NE(format.mode, nullptr);
    const cmn::timecode hour(format.mode->bcd_to_frames(0x01000000), format);
    ASSERT_EQ(system->SetTimecode(hour), 0u);
    p = l.firmware.lastPacket(0x200A);
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ(p[4], 0x01000000u);
    EXPECT_EQ(p[5], 0u);
    ASSERT_EQ(system->SetTimecode(cmn::timecode()), 0u);
    EXPECT_EQ(l.firmware.lastPacket(0x200A)[4], 0xFFFFFFFFu) << "no timecode";
}

namespace {

// A stream utility whose input timecode is set by the test.
class TimecodeUtil : public qtx60::CVmx214Util
{
public:
    uint32_t GetInputTimecode(uint32_t* value, uint32_t* formatIndex, uint32_t port) override
    {
        lastPort = port;
        *value = word;
        if (formatIndex)
            *formatIndex = index;
        return 0;
    }
    uint32_t word = 0, index = 0, lastPort = 99;
};

} // namespace

TEST(CardLibrary, InputTimecodesTakeTheirModeFromTheBoard)
{
    TimecodeUtil util;
    // QTX-60: bits 30 and 31 at a 30-frame format mean 29.97 drop-frame.
    util.word = 0xC1000000;
    util.index = static_cast<uint32_t>(qtx60::FormatRowOfCode(4));
    ASSERT_EQ(qtx60::FormatRow(static_cast<int>(util.index)).rate, 30);
    CQtx60RscSdi qtx(0, &util);
    cmn::timecode out;
    EXPECT_EQ(qtx.GetTimecode(nullptr), 0xC0000001u);
    ASSERT_EQ(qtx.GetTimecode(&out), 0u);
    EXPECT_EQ(out.format.mode, cmn::get_timecode_mode(30, 1));
    EXPECT_EQ(out.format.divisor, 1001);
    EXPECT_EQ(out.frames, out.format.mode->bcd_to_frames(0x01000000));
    util.word = 0x01000000;
    ASSERT_EQ(qtx.GetTimecode(&out), 0u);
    EXPECT_EQ(out.format.mode, cmn::get_timecode_mode(30, 0));
    EXPECT_EQ(out.format.divisor, 1000);

    // KVB-810: the caller's mode reads the board's BCD word.
    CKvb810RscSdi kvb(0, &util);
    cmn::timecode mine(0, cmn::timecode_format_of_rate(25, false));
    util.word = 0x00000110;  // 00:00:01:10
    ASSERT_EQ(kvb.GetTimecode(&mine), 0u);
    EXPECT_EQ(mine.frames, 35);
    EXPECT_EQ(util.lastPort, 0u);
}

TEST(CardLibrary, AncillarySlotsAndResizedPictureSize)
{
    LibRig l;
    ASSERT_EQ(l.open(), 0u);
    boost::shared_ptr<IQtx60RscSdi> sdi;
    ASSERT_EQ(l.lib->GetRscSdi(sdi, &l.named("QTX60_SDI_IO2")), 0u);
    ASSERT_TRUE(sdi);

    // Two receive slots set, one transmit slot, then read back per set.
    ASSERT_EQ(sdi->ConfigMeta(1, 0, 0x61, 0x02, 9, 572, 0, nullptr), 0u);
    ASSERT_EQ(sdi->ConfigMeta(1, 3, 0x41, 0x05, 10, 0xFFFF, 1, nullptr), 0u);
    ASSERT_EQ(sdi->ConfigMeta(2, 1, 0x60, 0x60, 11, 12, 0, nullptr), 0u);
    auto p = l.firmware.lastPacket(0x2028);
    ASSERT_GE(p.size(), 11u);
    EXPECT_EQ(p[4], 0x10002u) << "the port in the high half of the mode";
    EXPECT_EQ(sdi->ConfigMeta(0x11, 0, 0, 0, 0, 0, 0, nullptr), 0xC0000001u) << "no record to fill";
    MetaConfigRecord rx{};
    ASSERT_EQ(sdi->ConfigMeta(0x11, 0, 0, 0, 0, 0, 0, &rx), 0u);
    EXPECT_EQ(rx.mode, 0x11);
    EXPECT_EQ(rx.exist, 0x9u);
    EXPECT_EQ(rx.entries[0].did, 0x61);
    EXPECT_EQ(rx.entries[0].line2, 572);
    EXPECT_EQ(rx.entries[3].horizontal, 1);
    EXPECT_EQ(rx.entries[3].sdid, 0x05);
    MetaConfigRecord tx{};
    ASSERT_EQ(sdi->ConfigMeta(0x12, 0, 0, 0, 0, 0, 0, &tx), 0u);
    EXPECT_EQ(tx.exist, 0x2u);
    EXPECT_EQ(tx.entries[1].line1, 11);

    // The resized size follows the port's format: half size, 4 bytes a
    // pixel when asked.
    ASSERT_EQ(sdi->ConfigVideoFormat(2, 0, 1, nullptr), 0u);
    ASSERT_EQ(sdi->ConfigResize(0, 0, 0x10, -1), 0u);
    uint32_t word = 0, width = 0, height = 0;
    ASSERT_EQ(sdi->GetResizeSize(&word, &width, &height), 0u);
    EXPECT_EQ(word & 0x1000, 0x1000u);
    EXPECT_EQ(width, 960u);
    EXPECT_EQ(height, 540u);
    ASSERT_EQ(sdi->ConfigResize(0, 0, 0, -1), 0u);
    ASSERT_EQ(sdi->GetResizeSize(&word, &width, &height), 0u);
    EXPECT_EQ(word & 0x1000, 0u);
}
