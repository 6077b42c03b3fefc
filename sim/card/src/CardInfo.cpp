// card-info: puts one simulated card (QTX-60 or KVB-810) on the simulated
// bus, opens it through the card library as the controller does and prints
// its resource records and its version record.
//   card-info [qtx60|kvb810]
#include <KvbIf.h>
#include <simcard/SimPciBus.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void PrintResource(const KvbIf::ResourceRecord& r)
{
    std::printf("resource %2u  id=%04X slot=%u type=%02X port=%u direction=%02X data=%02X b12=%u b14=%u  %s\n",
                r.index, r.deviceId, r.slotNumber, r.resourceType, r.portNumber, r.direction, r.dataType, r.byte12,
                r.byte14, r.name);
}

void PrintVersion(const KvbIf::VersionRecord& v)
{
    auto version3 = [](uint32_t w) {
        static char text[4][16];
        static int next = 0;
        char* t = text[next++ & 3];
        std::snprintf(t, 16, "%u.%u.%u", (w >> 24) & 0xFF, (w >> 16) & 0xFF, (w >> 8) & 0xFF);
        return t;
    };
    std::printf("version board=%04X normal=%s backup=%s driver=%08X api=%08X serial=%u board-no=%u info=%08X\n",
                v.boardId, version3(v.normalVersion), version3(v.backupVersion), v.driverVersion, v.apiVersion,
                v.serial, v.boardNo, v.info);
    static const char* programs[6] = {"Sys", "Dec", "Enc", "Pc2", "Pc1", "Bsp"};
    for (int i = 0; i < 6; ++i)
        std::printf("version %s=%u.%u 4K=%u.%u\n", programs[i], (v.programVersions[i] >> 12) & 0xFFF,
                    v.programVersions[i] & 0xFFF, (v.programVersions4k[i] >> 12) & 0xFFF,
                    v.programVersions4k[i] & 0xFFF);
}

} // namespace

int main(int argc, char** argv)
{
    uint16_t id = 0x90C0;
    if (argc > 1) {
        if (std::strcmp(argv[1], "kvb810") == 0) {
            id = 0x9091;
        } else if (std::strcmp(argv[1], "qtx60") != 0) {
            std::fprintf(stderr, "usage: card-info [qtx60|kvb810]\n");
            return 2;
        }
    }
    simcard::SimPciBus bus;
    auto card = std::make_shared<simcard::SimCard>(id);
    if (bus.addCard(card) < 0) {
        std::fprintf(stderr, "card-info: the simulated card could not be added\n");
        return 1;
    }
    card->startFirmware();

    auto lib = CreateKvbIfLib(2);
    int count = 0;
    uint32_t result = lib->Initialise(0, nullptr, &count);
    std::vector<KvbIf::ResourceRecord> records(static_cast<size_t>(count > 0 ? count : 0));
    if (result == 0)
        result = lib->Initialise(0, records.data(), &count);
    if (result != 0) {
        std::fprintf(stderr, "card-info: Initialise failed %08X\n", result);
        return 1;
    }
    for (const auto& r : records)
        PrintResource(r);

    boost::shared_ptr<KvbIf::IQtx60System> system;
    result = lib->GetSystem(system, &records[0]);
    if (result != 0 || !system) {
        std::fprintf(stderr, "card-info: no system resource %08X\n", result);
        return 1;
    }
    KvbIf::VersionRecord version{};
    result = system->GetVersionInfo(&version);
    PrintVersion(version);
    if (result != 0)
        std::printf("version result %08X\n", result);
    return 0;
}
