// Commands through the shell's dispatcher on a simulated card in the same
// process, where the test can look into the card: flash, EEPROM, slots.
#include "shell/CommandTable.h"
#include "shell/CCommandIf.h"
#include "engines/TimecodeRecords.h"

#include "CardRig.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

struct ToolOnCard
{
    explicit ToolOnCard(uint16_t board = 0x90C0) : rig(board), firmware(rig.card->startFirmware()), context(0)
    {
        // The driver's own waits (its DMA watchdog among them) at full
        // length: a loaded machine moves a flash block slowly.
        platform::SetWaitScale(1.0);
        tooltest::StdoutCapture quiet;
        opened = context.Open();
    }
    int Run(const char* text, std::string* out = nullptr, std::string* err = nullptr)
    {
        std::vector<char> line(text, text + std::strlen(text) + 1);
        tooltest::StdoutCapture capture;
        tooltest::StdoutCapture errors(2);
        const int r = DispatchLine(context, line.data());
        const std::string printed = capture.text(), complained = errors.text();
        if (out)
            *out = printed;
        if (err)
            *err = complained;
        return r;
    }
    cardtest::CardRig rig;
    simcard::SimFirmware& firmware;
    CCommandIf context;
    int opened = -99;
};

// Random images as Intel HEX (objcopy) in folder/flash_data, and the
// version header of the area.
void MakeFlashData(const std::string& folder, const std::vector<const char*>& files, const char* header,
                   const char* prefix, int major, int minor, int build, unsigned seed)
{
    std::filesystem::create_directories(folder + "/flash_data");
    std::mt19937 random(seed);
    for (const char* f : files) {
        std::string image(0x400, '\0');
        for (char& c : image)
            c = static_cast<char>(random());
        tooltest::WriteFileText(folder + "/part.raw", image);
        const std::string command =
            "objcopy -I binary -O ihex " + folder + "/part.raw " + folder + "/flash_data/" + f;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "#define %s_MAJOR_VERSION %x\n#define %s_MINOR_VERSION %x\n#define %s_BUILD_NUMBER %x\n", prefix,
                  major, prefix, minor, prefix, build);
    tooltest::WriteFileText(folder + "/flash_data/" + header, text);
}

// The current folder for a while (the version checks read "../flash_data").
struct InFolder
{
    explicit InFolder(const std::string& folder) : before(std::filesystem::current_path())
    {
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

} // namespace

TEST(CardToolOnCard, FlashDumpHoldsTheCardsFlash)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::mt19937 random(7);
    for (uint32_t at : {0u, 0x1234567u, 0x3FF0000u}) {
        std::vector<uint8_t> block(0x10000);
        for (auto& b : block)
            b = static_cast<uint8_t>(random());
        t.rig.card->writeFlash(0, at, block.data(), block.size());
    }
    std::string out;
    ASSERT_EQ(t.Run("flash_dump flash.bin", &out), 0);
    EXPECT_NE(out.find(" succeed.\n"), std::string::npos) << out;
    const std::string file = tooltest::ReadFileText("flash.bin");
    ASSERT_EQ(file.size(), 64u << 20);
    std::vector<uint8_t> flash(1 << 20);
    for (uint32_t at = 0; at < file.size(); at += 1 << 20) {
        t.rig.card->readFlash(0, at, flash.data(), flash.size());
        ASSERT_EQ(0, std::memcmp(file.data() + at, flash.data(), flash.size())) << std::hex << at;
    }
    EXPECT_EQ(t.Run("flash_dump no/such/folder/f.bin"), 16);
}

TEST(CardToolOnCard, EepromWritesAreReadBack)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out;
    EXPECT_EQ(t.Run("eep_wr 1 40 2 0xBEEF", &out), 0);
    EXPECT_EQ(out, "Slot:0 QTX-60 successfully selected\nWrEeprom ERR:0\n");
    const auto dif = t.firmware.eeprom(1);
    EXPECT_EQ(dif[0x40], 0xEF);
    EXPECT_EQ(dif[0x41], 0xBE);
    EXPECT_EQ(dif[0x42], 0xFF);
    EXPECT_EQ(t.firmware.eeprom(0)[0x40], 0xFF) << "the other target untouched";
    EXPECT_EQ(t.Run("eep_rd 1 0x40 3", &out), 0);
    EXPECT_EQ(out, "RdEeprom ERR:0\n00000040: efbeff                               ...             \n");
    EXPECT_EQ(t.Run("eep_wr 0 0 3 1", &out), 2);
    EXPECT_EQ(out, "Invalid Size :3\n");
    EXPECT_EQ(t.Run("eep_rd 2 0 10", &out), 2);
    EXPECT_EQ(t.Run("eep_rd 0 0 81", &out), 2);
    EXPECT_EQ(out, "");
}

TEST(CardToolOnCard, RegistersSlotsAndCommandsWithoutACard)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out;
    EXPECT_EQ(t.Run("pci_reg_write 600 ff", &out), 0);
    EXPECT_NE(out.find("read  - [00000600]: 00000000\n"), std::string::npos) << "ff is no number without 0x";
    EXPECT_EQ(t.Run("pci_reg_write 600 0x1234", &out), 0);
    EXPECT_NE(out.find("read  - [00000600]: 00001234\n"), std::string::npos);
    EXPECT_EQ(t.Run("pci_reg_dump 600 10", &out), 0);
    EXPECT_EQ(out, "00000600: 34120000 00000000 00000000 00000000  4...............\n");
    EXPECT_EQ(t.Run("pci_cfg_dump 0", &out), 0);
    EXPECT_EQ(tooltest::CountOf(out, "\n"), 4) << "0 dumps 64 bytes";
    EXPECT_EQ(t.Run("pci_cfg_dump 1000", &out), 0);
    EXPECT_EQ(tooltest::CountOf(out, "\n"), 256) << "4096 bytes in 16 pieces";
    EXPECT_EQ(t.Run("select_slot 5", &out), 0);
    EXPECT_EQ(t.Run("obsv_stop"), 0);
    EXPECT_EQ(t.Run("list -v 2", &out), 0);
    EXPECT_EQ(tooltest::CountOf(out, "\n"), 18 * 7);

    // A context without a slot: board commands return 2 and say nothing.
    CCommandIf none(-1);
    for (const char* command : {"pci_reg_read 0", "pci_cfg_read", "pci_result_dump", "flash_dump x", "eep_rd 0 0 1"}) {
        std::vector<char> line(command, command + std::strlen(command) + 1);
        tooltest::StdoutCapture capture;
        EXPECT_EQ(DispatchLine(none, line.data()), 2) << command;
        EXPECT_EQ(capture.text(), "") << command;
    }
}

TEST(CardToolOnCard, DmaPatternsFromFilesAndWords)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out;
    // "file=" alone is the word read as hexadecimal: every byte 0x0F.
    ASSERT_EQ(t.Run("pci_dma_chk_write file= 1 4000 400 2", &out), 0);
    EXPECT_EQ(out.find("Verify Err"), std::string::npos) << out;
    std::vector<uint8_t> memory(0x400);
    t.rig.card->readMemory(0x4000, memory.data(), memory.size());
    EXPECT_EQ(memory, std::vector<uint8_t>(0x400, 0x0F));

    // A file's bytes; a size of 0 takes the file's size.
    std::string bytes(0x800, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    tooltest::WriteFileText("pattern.bin", bytes);
    ASSERT_EQ(t.Run("pci_dma_chk_write file=pattern.bin 2 8000 0 2", &out), 0);
    EXPECT_NE(out.find("[00008000]: 00000800/00000800\n"), std::string::npos) << out;
    memory.resize(0x800);
    t.rig.card->readMemory(0x8000, memory.data(), memory.size());
    EXPECT_EQ(std::string(memory.begin(), memory.end()), bytes);

    // Once "file=" makes the size the file's, a file over the verify half is
    // refused before anything is read into the buffer.
    tooltest::WriteFileText("big.bin", std::string(0xC00400, 'b'));
    EXPECT_EQ(t.Run("pci_dma_chk_read file=big.bin 1 0 0 2", &out), 4);
    EXPECT_NE(out.find("Invalid Verify Size Max=c00000 Req=c00400\n"), std::string::npos) << out;
    EXPECT_EQ(t.Run("pci_dma_chk_write file=big.bin 1 0 0 2", &out), 4);
    EXPECT_NE(out.find("Invalid Verify Size Max=c00000 Req=c00400\n"), std::string::npos) << out;
    EXPECT_EQ(t.Run("pci_dma_chk_read inc 1 0 C00001 2", &out), 4);
    EXPECT_EQ(t.Run("pci_dma_chk_read inc 1 0 C00001 0", &out), 0) << "without verifying the size fits";
    EXPECT_EQ(tooltest::CountOf(tooltest::ReadFileText("dma_read_result.xls"), "\n"), 2);

    // Plain transfers: 0x2000000 bytes in two pieces, and back from the file.
    ASSERT_EQ(t.Run("pci_dma_read card.bin 100000 2000000", &out), 0);
    EXPECT_NE(out.find("[02100000]: 02000000/02000000\n"), std::string::npos) << out;
    ASSERT_EQ(t.Run("pci_dma_write pattern.bin 200000 0", &out), 0);
    EXPECT_NE(out.find("[00200800]: 00000800/00000800\n"), std::string::npos) << out;
    t.rig.card->readMemory(0x200000, memory.data(), memory.size());
    EXPECT_EQ(std::string(memory.begin(), memory.end()), bytes);
    EXPECT_EQ(t.Run("pci_dma_write missing.bin 0 0", &out), 4);
}

TEST(CardToolOnCard, SignalPathCommands)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    const struct { const char* line; int result; const char* out; const char* err; } cases[] = {
        {"set_sdi 1 rx 1920x1080@50i", 0, "", ""},
        {"set_sdi 1 tx", 0, "", ""},
        {"set_sdi 0 rx 0x99", 2, "", "invalid format name (0x99)\n"},
        {"set_sdi 0", 1, "", "\t<VideoFormat List>\n"},
        {"select_path -to codec0 -from sdi0", 0, "", ""},
        {"select_path -to sdi1 -from null", 0, "", ""},
        {"select_path -to null -from sdi0", 17, "failed to create resource null\n", ""},
        {"select_path -to sdi1 -from sdi9", 17, "failed to create resource sdi9\n", ""},
        {"select_path -from sdi0", 16, "", "To resouce is not specified\n"},
        {"select_path -to sdi0 -via sdi1", 3, "", "Invalid Option -via\n"},
        {"config_meta", 1, "", "config_meta portNo {-mode} {-no}"},
        {"config_meta 0 -mode 1 -bogus 2", 3, "", "Invalid Option -bogus(4)\n"},
        {"config_meta 0 -mode 1 -no 2 -did 0x61 -sdid 0x02 -line1 9 -line2 572 -is_h 0", 0, "", ""},
        {"config_meta 0 -mode 0x11", 0, "\t 2: VANC DID=61 SDID=02 LINE=9/572\n", ""},
        {"set_tc 100", 0, "", ""},
        {"set_tc", 1, "", "set_tc [timecode]\n"},
        {"start_fsync anything", 0, "", ""},
        {"start_fsync help", 1, "", "start_fsync \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.Run(c.line, &out, &err), c.result) << c.line << ": " << out << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.line << ": " << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.line << ": " << err;
    }
    EXPECT_EQ(t.Run("config_meta 0 -mode 0x11", &out, &err), 0);
    EXPECT_EQ(out.rfind("Mode=", 0), 0u) << out;
}

TEST(CardToolOnCard, EncodeThenDecodeThroughTheCommands)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    EXPECT_EQ(t.Run("encdec_init -enc 1 -dec 1", &out, &err), 4);
    EXPECT_EQ(err, "Same Id isn't accepted Enc=1,Dec=1/Src=0,Dst=1\n");
    EXPECT_EQ(t.Run("enc_init e.es -nosuch 1", &out, &err), 2);
    EXPECT_EQ(t.Run("enc_init e.es -enc 4", &out, &err), 3);
    EXPECT_EQ(t.Run("dec_init e.es -dec 4", &out, &err), 2);
    EXPECT_EQ(t.Run("enc_set 2", &out, &err), 0) << "chip 2 encodes with XAVCI100";
    std::remove("e.es");
    ASSERT_EQ(t.Run("enc_init e.es -info 256x16 -num 5", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("enc_init e.es -info 256x16", &out, &err), 16) << "its thread waits: running";
    EXPECT_EQ(err, "EncProc[0] Thread is running.\nPlease execute enc_stop.\n");
    ASSERT_EQ(t.Run("enc_start", &out, &err), 0) << out << err;
    t.rig.card->runFrames(60);
    const size_t unit = t.firmware.frameBytes() + simcard::SimFirmware::kToyHeaderBytes;
    EXPECT_TRUE(tooltest::Eventually([&] { return tooltest::ReadFileText("e.es").size() == 5 * unit; }));
    EXPECT_EQ(t.Run("enc_stop", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("enc_stop", &out, &err), 2) << "gone";
    // The stream back through chip 1 onto output 1.
    ASSERT_EQ(t.Run("dec_init e.es -info 256x16 -dst 1", &out, &err), 0) << out << err;
    ASSERT_EQ(t.Run("dec_start", &out, &err), 0) << out << err;
    EXPECT_TRUE(tooltest::Eventually([&] { return t.firmware.decodedPictures(1) == 5; }));
    t.rig.card->runFrames(0);
    EXPECT_EQ(t.Run("dec_stop -end", &out, &err), 0) << out << err;
}

TEST(CardToolOnCard, Rs422Commands)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    t.firmware.setRs422Loop(0, 1);
    const struct { const char* line; int result; const char* out; const char* err; } cases[] = {
        {"rs422_check -cmd play", 0, "No Error detected.\n", ""},
        {"rs422_check -cmd 0x20012100", 0, "No Error detected.\n", ""},
        {"rs422_check -cmd 0x1234", 3, "", "invalid cmd name (0x1234)\n"},
        {"rs422_check -txport 0", 0, "No Error detected.\n", ""},
        {"rs422_check -cmd stop -txport 1 -rxport 0", 0, "No Error detected.\n", ""},
        // Ports 2 and 3 are not wired: the deck answers on the sending port only.
        {"rs422_check -cmd play -txport 2 -rxport 3", 4, "Verify Error0: tx=00210120 rx=00000000\n", ""},
        {"rs422_check -bogus 1", 1, "", "Invalid Option -bogus\n"},
        {"rs422_check help", 1, "", "\t\tstop               (0x20002000)\n"},
        {"rs422_test -port 3 -cmd dummy -num 18", 0, "", ""},
        {"rs422_test -port 3 -tx 3", 0, "", ""},
        {"rs422_test -port 3 -cfg 0 -tx 0 -cycrx 1", 0, "rx_size=", ""},
        {"rs422_test -port 3 -tx 0 -looptx 1 -cnt 2", 0, "", ""},
        {"rs422_init -port 4", 4, "", "Invalid port number 4\n"},
        {"rs422_init -port 2 -cmd 0x2001", 0, "cmd = 00002001 cycle = 01\n", ""},
        {"rs422_init -port 2", 4, "", "Destination Id 2 is active\n"},
        {"rs422_start -port 2", 0, "", ""},
        {"sleep 200", 0, "", ""},
        {"rs422_stop -port 2", 0, "Target= 04 Err=00000000\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.Run(c.line, &out, &err), c.result) << c.line << ": " << out << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.line << ": " << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.line << ": " << err;
    }
}

TEST(CardToolOnCard, FlashUpdateWritesChangedBlocksAndItsFlag)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::mt19937 random(11);
    std::string image(0x1800, '\0');
    for (char& c : image)
        c = static_cast<char>(random());
    tooltest::WriteFileText("sys.raw", image);
    ASSERT_EQ(std::system("objcopy -I binary -O ihex sys.raw SysCpu.ihex"), 0);
    std::string out, err;
    EXPECT_EQ(t.Run("flash_update unknown", &out, &err), 1);
    EXPECT_NE(out.find("Can't set the address due to unknown name(unknown).\n"), std::string::npos) << out;
    // By name: the file as named, at the row's address, then its flag.
    ASSERT_EQ(t.Run("flash_update q60sys", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("-> Succeed."), std::string::npos) << out;
    std::vector<uint8_t> flash(image.size());
    t.rig.card->readFlash(0, 0x800000, flash.data(), flash.size());
    EXPECT_TRUE(std::string(flash.begin(), flash.end()) == image) << "the image in flash";
    uint8_t flag = 0;
    t.rig.card->readFlash(0, 0x380000 + 0x13, &flag, 1);
    EXPECT_EQ(flag, 1);
    // Again: every block the same, nothing written, the version block left.
    t.rig.card->writeFlash(0, 0x380000 + 0x13, "\x07", 1);
    ASSERT_EQ(t.Run("flash_update 800000 SysCpu.ihex", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("done (same 00001800)"), std::string::npos) << out;
    EXPECT_EQ(out.find("version info"), std::string::npos) << out;
    t.rig.card->readFlash(0, 0x380000 + 0x13, &flag, 1);
    EXPECT_EQ(flag, 7);
    // Forced: rewritten, and the flag set through the row found by address.
    ASSERT_EQ(t.Run("flash_update 800000 SysCpu.ihex -force", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("version info"), std::string::npos) << out;
    t.rig.card->readFlash(0, 0x380000 + 0x13, &flag, 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(t.Run("flash_update 800000 missing.ihex", &out, &err), 4) << "the loader fails";
}

TEST(CardToolOnCard, FlashNormalUpdateWritesEveryComponentAndTheVersions)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    ASSERT_EQ(std::system("mkdir -p fw/flash_data"), 0);
    const char* files[] = {"loadimg.ihex", "SysCpu.ihex", "SubCpu.ihex", "pec4_ver.hexout", "SysCpu4K.ihex",
                           "SubCpu4K.ihex"};
    std::mt19937 random(5);
    for (const char* f : files) {
        std::string image(0x400, '\0');
        for (char& c : image)
            c = static_cast<char>(random());
        tooltest::WriteFileText("fw/part.raw", image);
        const std::string command = std::string("objcopy -I binary -O ihex fw/part.raw fw/flash_data/") + f;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    tooltest::WriteFileText("fw/flash_data/normal_version.h", "#define NORMAL_MAJOR_VERSION 2\n"
                                                              "#define NORMAL_MINOR_VERSION 0x10\n"
                                                              "#define NORMAL_BUILD_NUMBER 33\n");
    std::string out, err;
    ASSERT_EQ(t.Run("flash_normal_update -path fw", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::CountOf(out, "-> Succeed."), 7) << "six components and the version block";
    uint8_t version[3] = {};
    t.rig.card->readFlash(0, 0x380000, version, 3);
    EXPECT_EQ(version[0], 2);
    EXPECT_EQ(version[1], 0x10);
    EXPECT_EQ(version[2], 0x33);
    // A second run finds every block the same.
    ASSERT_EQ(t.Run("flash_normal_update -path fw", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::CountOf(out, "done (same 00000000)"), 0) << out;
    std::remove("fw/flash_data/normal_version.h");
    EXPECT_NE(t.Run("flash_normal_update -path fw", &out, &err), 0) << "no version header: the block is not written";
}

TEST(CardToolOnCard, BoardCheck)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    t.rig.card->setLinkStatus(0x42);
    const struct { const char* line; int result; const char* out; const char* err; } cases[] = {
        {"check", 0, "No Error detected.\n", ""},
        {"check -pciex 2,4,0", 0, "No Error detected.\n", ""},
        {"check -pciex 1,4,0", 6, "", "Error: 42 is Gen2x4 (expect Gen1x4)\n"},
        {"check -pciex 2,4", 1, "", "check {-serial} {-nserial}"},
        {"check -reg 0,4,5", 1, "", "Address 0 is not permitted\n"},
        {"check -ctmp 0", 18, "", "Error: CpuTmp   0>="},
        {"check -serial 99999", 16, "", "Error: Serial   99999!="},
        {"check -cfg 0", 0, "No Error detected.\n", ""},
        {"check -bogus", 1, "", "Invalid Option -bogus\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.Run(c.line, &out, &err), c.result) << c.line << ": " << out << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.line << ": " << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.line << ": " << err;
    }
    // The version listing: every line of the layout, in order.
    ASSERT_EQ(t.Run("version", &out, &err), 0) << out << err;
    size_t at = 0;
    for (const char* line : {"\nSelect slot:0\n", "normal/backup  ", "SerialNumber   ", "BoardId        ",
                             "API    VERSION ", "DRV    VERSION ", "NORMAL VERSION ", " i.MX6    VERSION ",
                             " PEC4     VERSION ", " CFG4     VERSION ", " Sys      VERSION ", " Bsp_4K   VERSION ",
                             "BACKUP VERSION ", " i.MX6_BK VERSION ", " PEC4_BK  VERSION ",
                             "i.MX6 Temperature on die/near chip    ", "PEC4  Temperature on die/near chip    "}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << out;
        at = found;
    }
    EXPECT_EQ(t.Run("version extra", &out, &err), 1);
    t.rig.card->setLinkStatus(0x41);
    EXPECT_EQ(t.Run("check -pciex 2,4,0", &out, &err), 6);
    EXPECT_EQ(err, "Error: 41 is Gen1x4 (expect Gen2x4)\n");
}

TEST(CardToolOnCard, MaintenanceCommands)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    // The serial block: the number most significant byte first, then 0x0F.
    EXPECT_EQ(t.Run("serial 12345", &out, &err), -3) << "the board does not permit the write";
    EXPECT_NE(err.find("Error: illegal serial write process ("), std::string::npos) << err;
    t.firmware.setRegisterBytes(0x0A00000C, {0x00, 0x00, 0xF1, 0xA1});
    ASSERT_EQ(t.Run("serial 12345", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("SetSerialNo(12345): 0\n"), std::string::npos) << out;
    uint8_t block[8] = {};
    t.rig.card->readFlash(0, 0x700000, block, sizeof block);
    const uint8_t expected[8] = {0x00, 0x00, 0x30, 0x39, 0x0F, 0x0F, 0x0F, 0x0F};
    EXPECT_EQ(0, std::memcmp(block, expected, sizeof block));
    // Codec memory check of chip 1 ("-codec 5" takes the low two bits).
    EXPECT_EQ(t.Run("debug_mode -codec 5", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("Checking Codec Dram Succeeded.\n"), std::string::npos) << out;
    EXPECT_EQ(t.firmware.lastPacket(0x200B).size() > 4 ? t.firmware.lastPacket(0x200B)[4] : 0u, 0x24u);
    t.firmware.setDramFault(3);
    EXPECT_NE(t.Run("debug_mode -codec 1", &out, &err), 0);
    EXPECT_NE(out.find("Checking Codec Dram Failed. ("), std::string::npos) << out;
    EXPECT_EQ(t.Run("debug_mode -bogus", &out, &err), 0) << "the usage";
    EXPECT_NE(err.find("Invalid Option -bogus\n"), std::string::npos);
    // Reference source and the other small ones.
    EXPECT_EQ(t.Run("config_ref_format trisync -h 10", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("config_ref_format 9", &out, &err), 1);
    EXPECT_NE(err.find("invalid lock mode name (9)\n"), std::string::npos) << err;
    EXPECT_EQ(t.Run("init 1920x1080@50i", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("open codec\n"), std::string::npos) << out;
    EXPECT_EQ(t.Run("init 59i", &out, &err), 1);
    EXPECT_EQ(t.Run("obsv_start", &out, &err), 0);
    EXPECT_EQ(t.Run("obsv_start -log 3", &out, &err), 0) << "one observer";
    // Reset: engines go, resources are fetched again.
    ASSERT_EQ(t.Run("rsin_init - -type 1", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("reset -codec", &out, &err), 0);
    ASSERT_EQ(t.Run("reset 1", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("rsin_stop", &out, &err), 4) << "gone with the reset";
    EXPECT_EQ(t.Run("set_sdi 0 rx", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("set_tc 100", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("successfully selected"), std::string::npos) << "the system resource fetched again";
}

TEST(CardToolOnCard, DiffScoresAndKeepsEvidence)
{
    ::setenv("KUVO_MEDIACMP", MEDIACMP_PATH, 1);
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::remove("__diff__/_diff_rsz.log");
    std::remove("__diff__/_diff_es.log");
    std::remove("cardtoolErr.lst");
    tooltest::WriteFileText("a.rsz", "picture");
    tooltest::WriteFileText("b.rsz", "picture");
    tooltest::WriteFileText("c.es", "stream one");
    tooltest::WriteFileText("d.es", "stream two");
    std::string out, err;
    EXPECT_EQ(t.Run("diff a.rsz b.rsz", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::ReadFileText("__diff__/_diff_rsz.log"), "1 0\n") << "created with one pass";
    EXPECT_EQ(t.Run("diff a.rsz b.rsz -type 1", &out, &err), 0);
    EXPECT_EQ(tooltest::ReadFileText("__diff__/_diff_rsz.log"), "1 0\n") << "nothing scored";
    EXPECT_EQ(t.Run("diff c.es d.es", &out, &err), 1) << out << err;
    EXPECT_NE(out.find("Detect Diff(00000001) between reference and generated.\n"), std::string::npos) << out;
    EXPECT_EQ(tooltest::ReadFileText("__diff__/_diff_es.log"), "0 1\n");
    const std::string list = tooltest::ReadFileText("cardtoolErr.lst");
    EXPECT_NE(list.find("__diff__\\"), std::string::npos) << list;
    EXPECT_NE(list.find("cardtool.log\n"), std::string::npos) << list;
    // The copies stay inside "__diff__": a name that leaves its folder is refused.
    EXPECT_EQ(SaveErrorCopy("d.es", 0), 0);
    EXPECT_EQ(SaveErrorCopy("../d.es", 0), 3);
    EXPECT_EQ(SaveErrorCopy("sub/../../d.es", 0), 3);
    EXPECT_EQ(SaveErrorCopy(nullptr, 0), 1);
    // rsin_stop scores the capture's timecode check with -log 1.
    std::remove("__diff__/_tc_err.log");
    ASSERT_EQ(t.Run("rsin_init - -type 1", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("rsin_stop -log 1 -wait 2000", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::ReadFileText("__diff__/_tc_err.log"), "1 0\n");
    EXPECT_EQ(t.Run("rsin_stop -src 4", &out, &err), 4);
    EXPECT_EQ(err, "Invalid Src Id 4\n");
    EXPECT_EQ(t.Run("rsin_stop", &out, &err), 4);
    EXPECT_EQ(err, "RsIn Id 0 is not create\n");
    ::unsetenv("KUVO_MEDIACMP");
}

namespace {

// ".aum" records of one audio block (kind 0x22, 16-byte steps) of 512 bytes
// and one ancillary packet; shift moves the audio data by bytes.
std::string AumRecords(int count, int shift, uint8_t payload)
{
    std::string file;
    std::vector<uint8_t> anc(kAncillaryAreaBytes, 0), audio(256 + 32768, 0), record(0x20000);
    anc[0] = 1;
    anc[16 + 1] = 0x61;
    anc[16 + 2] = 0x02;
    anc[16 + 6] = 4;   // payload length
    audio[0] = 1;
    audio[16] = 0x22;
    audio[16 + 7] = 0x02;
    for (int n = 0; n < count; ++n) {
        std::memset(&anc[256], payload, 4);
        for (int j = 0; j < 512; ++j)
            audio[256 + j] = static_cast<uint8_t>((j + shift) * 7 + n);
        const uint32_t length = BuildAumRecord(record.data(), anc.data(), audio.data(), 0,
                                               static_cast<uint32_t>(audio.size()));
        file.append(reinterpret_cast<char*>(record.data()), length);
    }
    return file;
}

} // namespace

TEST(CardToolOnCard, AudioRecordsComparedAndRamped)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::remove("__diff__/_diff_aum.log");
    tooltest::WriteFileText("ref.aum", AumRecords(3, 0, 0x11));
    tooltest::WriteFileText("same.aum", AumRecords(3, 0, 0x11));
    tooltest::WriteFileText("meta.aum", AumRecords(3, 0, 0x22));
    tooltest::WriteFileText("lag.aum", AumRecords(3, 16, 0x11));
    tooltest::WriteFileText("short.aum", AumRecords(2, 0, 0x11));
    const struct { const char* line; int result; const char* out; } cases[] = {
        {"comp_aud ref.aum same.aum", 0, "No diff between source and target (3)\n"},
        {"comp_aud ref.aum meta.aum", 3, "Error: Some diffs are detected in meta contents CH=0 FRM=0\n"},
        {"comp_aud ref.aum lag.aum", 0, "No diff between source and target (3)\n"},
        {"comp_aud ref.aum lag.aum -gap 1", 3, "Error: Some diffs are detected in audio contents CH=0 FRM=2\n"},
        {"comp_aud ref.aum short.aum", 16, "Error: short.aum has not suffienct data 2\n"},
        {"comp_aud ref.aum meta.aum -aud 1 -frm 2", 0, ""},
    };
    std::string out, err;
    for (const auto& c : cases) {
        EXPECT_EQ(t.Run(c.line, &out, &err), c.result) << c.line << ": " << out << err;
        EXPECT_NE(out.find(c.out), std::string::npos) << c.line << ": " << out;
    }
    EXPECT_EQ(tooltest::ReadFileText("__diff__/_diff_aum.log"), "3 3\n");
    EXPECT_EQ(t.Run("comp_aud ref.aum missing.aum", &out, &err), 2);
    EXPECT_EQ(tooltest::ReadFileText("__diff__/_diff_aum.log"), "3 3\n") << "not scored";
    // The ramp replaces the audio and keeps the rest.
    EXPECT_EQ(t.Run("rep_aud ref.aum -frm 2", &out, &err), 0) << out << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(tooltest::ReadFileText("ref.aum.dmy").size(), 2 * tooltest::ReadFileText("ref.aum").size() / 3);
    EXPECT_EQ(t.Run("rep_aud ref.aum", &out, &err), 0) << out << err;
    EXPECT_EQ(out, "dmy audio created (3)\n");
    const std::string ramp = tooltest::ReadFileText("ref.aum.dmy"), source = tooltest::ReadFileText("ref.aum");
    ASSERT_EQ(ramp.size(), source.size());
    EXPECT_EQ(ramp.substr(0, 64), source.substr(0, 64)) << "header and ancillary part unchanged";
    EXPECT_NE(ramp, source);
    EXPECT_NE(ramp.find(std::string("\x00\x01\x02\x03\x04", 5)), std::string::npos) << "the ramp";
}

TEST(CardToolOnCard, EngineCommandConventions)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    const struct { const char* line; int result; const char* err; } cases[] = {
        {"bbout_stop", 4, "BbOut Id 0 is not create\n"},
        {"bbout_stop -dst 4", 4, "Invalid Destination Id 4\n"},
        {"bbinout_stop -wait 100", 3, "Invalid Option -wait\n"},
        {"bbinout_start -proc 2", 4, "Invalid BbInOut Process Id 2\n"},
        {"rsin_start", 4, "Src Id 0 is not active\n"},
        {"rsin_stop -src 1", 4, "RsIn Id 1 is not create\n"},
        {"rsin_start -tc", 3, "Invalid Option -tc\n"},
        {"config_sys_format 59i", 1, "invalid format name (59i)\n"},
        {"rsin_init", 1, "rsin_init basename {-info}"},
        {"rsin_init cap -src 5", 4, "Invalid Src Id 5\n"},
        {"rsin_init cap -src 1,99", 3, "invalid format name (99)\n"},
        {"bbinout_init -proc 3", 4, "Invalid Process Id 3\n"},
        {"bbout_init missing.bbd -nosuch 1", 3, "Invalid Option -nosuch\n"},
        // Encoders: an empty slot starts nothing (result 0) and stops silently (2).
        {"enc_start", 0, "Enc operation task is not active.\nPlease execute enc_init.\nCan't start encoding thread.\n"},
        {"enc_start -enc 1 -ti 100", 0, "Please execute enc_init.\n"},
        {"enc_start -enc 4", 2, ""},
        {"enc_stop -enc 3 -end -wait 10", 2, ""},
        {"enc_stop -enc -1", 2, ""},
        {"enc_stop -tc", 3, "Invalid Option -tc\n"},
        {"dec_start", 0, "Dec operation task is not active.\nPlease execute dec_init.\nCan't start decoding thread.\n"},
        {"dec_start -dec 4", 2, ""},
        {"dec_stop -end", 2, ""},
        {"encdec_start -proc 1", 4, "EncDec Process Id 1 is not active\n"},
        {"encdec_stop", 4, "EncDec Id 0 is not create\n"},
        {"encdec_stop -proc 2", 4, "Invalid EncDec Process Id 2\n"},
        {"rs422_start -port 2", 4, "Destination Id 2 is not active\n"},
        {"rs422_stop -port 4", 4, "Invalid Destination Id 4\n"},
        {"rs422_stop -wait 10", 4, "CRs422 Id 0 is not create\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.Run(c.line, &out, &err), c.result) << c.line;
        if (*c.err)
            EXPECT_NE(err.find(c.err), std::string::npos) << c.line << ": " << err;
        else
            EXPECT_EQ(err, "") << c.line;
    }
    // settings: hexadecimal values; a value option as the last word.
    EXPECT_EQ(t.Run("settings -iPort 10", &out, &err), 0);
    EXPECT_NE(err.find("iPort = 10\n"), std::string::npos) << err;
    EXPECT_EQ(t.Run("settings -oBuf", &out, &err), 0);
    EXPECT_NE(err.find("Invalid Option -oBuf\nsettings [option]\n"), std::string::npos) << err;
    EXPECT_NE(err.find("iPort = 10\n"), std::string::npos) << "set before, kept";
    // The system format and clock every port falls back on.
    EXPECT_EQ(t.Run("config_sys_format 0x21 -clk 0x101", &out, &err), 0) << err;
    // A capture set up without files, stopped before its start: result 0.
    EXPECT_EQ(t.Run("rsin_init - -type 1", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("rsin_init - -type 1", &out, &err), 4) << "its thread waits: it counts as running";
    EXPECT_NE(err.find("Src Id 0 is active\n"), std::string::npos);
    EXPECT_EQ(t.Run("rsin_stop", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("rsin_stop", &out, &err), 4) << "gone with its stop";
    // Proxy set-up: the preset reaches the encoder, which refuses an unknown one.
    EXPECT_EQ(t.Run("prxy_init", &out, &err), 1);
    EXPECT_NE(err.find("prxy_init filename {-info} {-pix}"), std::string::npos) << err;
    EXPECT_NE(err.find("\t\t\t\t\t 54 or XAVCPRXYL1HQ\n"), std::string::npos) << err;
    EXPECT_EQ(t.Run("prxy_init p.es -src 4", &out, &err), 4);
    EXPECT_EQ(err, "Invalid Src Id 4\n");
    EXPECT_EQ(t.Run("prxy_init p.es -src 1,99", &out, &err), 3);
    EXPECT_EQ(t.Run("prxy_init p.es -preset 0x99", &out, &err), 18);
    EXPECT_NE(out.find("Failed: CPrxyIn::Init(): [err]="), std::string::npos) << out;
    EXPECT_EQ(t.Run("prxy_init p.es", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("prxy_init p.es", &out, &err), 4);
    EXPECT_EQ(err, "Src Id 0 is active\n");
    EXPECT_EQ(t.Run("prxy_stop", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("prxy_stop", &out, &err), 4);
    EXPECT_EQ(err, "BbOut Id 0 is not create\n");
    EXPECT_EQ(t.Run("prxy_init p.es -preset XAVCI100 -src 2", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("prxy_stop -src 2", &out, &err), 0) << out << err;
    // A missing playout file: the engine's Init fails and stays in its slot.
    EXPECT_EQ(t.Run("bbout_init missing.bbd", &out, &err), 18);
    EXPECT_NE(out.find("Failed: CBbOut::Init(): [err]=00000001\n"), std::string::npos) << out;
    EXPECT_EQ(t.Run("bbout_stop", &out, &err), 0) << "deleted without a stop";
    // The same port's resource comes from the cache.
    int slot = -1;
    auto first = t.context.GetRscSdi(&slot, 1 << 2);
    auto again = t.context.GetRscSdi(&slot, 1 << 2);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(slot, 0);
}

TEST(CardToolOnCard, VersionChecksFollowTheFlashedAreas)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    // Normal and backup images with their headers in ./flash_data; the
    // checks run one folder down so that "../flash_data" is the same.
    MakeFlashData(".", {"loadimg.ihex", "SysCpu.ihex", "SubCpu.ihex", "pec4_ver.hexout", "SysCpu4K.ihex",
                        "SubCpu4K.ihex"},
                  "normal_version.h", "NORMAL", 3, 0x12, 7, 21);
    MakeFlashData(".", {"loadimg_bk.ihex", "pec4_ver_bk.hexout"}, "backup_version.h", "NORMAL", 1, 2, 3, 22);
    std::string out, err;
    {
        InFolder run("run");
        EXPECT_EQ(t.Run("check -version", &out, &err), 23) << "nothing flashed yet";
        EXPECT_EQ(err, "Error: Version 03.12.07!=ff.ff.ff\n");
    }
    ASSERT_EQ(t.Run("flash_normal_update -path .", &out, &err), 0) << out << err;
    // The backup block's upper half is a copy of flash from 0x374E530.
    std::vector<uint8_t> tail(0x20000);
    std::mt19937 random(3);
    for (auto& b : tail)
        b = static_cast<uint8_t>(random());
    t.rig.card->writeFlash(0, 0x374E530, tail.data(), tail.size());
    ASSERT_EQ(t.Run("flash_backup_update -path .", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::CountOf(out, "-> Succeed."), 3) << "two components and the version block";
    std::vector<uint8_t> block(0x40000);
    t.rig.card->readFlash(0, 0x780000, block.data(), block.size());
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 2);
    EXPECT_EQ(block[2], 3);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 3, block.begin() + 0x20000), std::vector<uint8_t>(0x20000 - 3, 0));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), block.begin() + 0x20000)) << "upper half copied";

    InFolder run("run");
    const struct { const char* line; int result; const char* err; } cases[] = {
        {"check -version", 0, ""},
        {"check -bkversion", 25, "Error: Normal is selected (cfg_state=0)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.Run(c.line, &out, &err), c.result) << c.line << ": " << out << err;
        EXPECT_EQ(err, c.err) << c.line;
    }
    // One component updated on its own: its flag reaches the record.
    tooltest::WriteFileText("SysCpu.ihex", tooltest::ReadFileText("../flash_data/SysCpu.ihex"));
    ASSERT_EQ(t.Run("flash_update q60sys -force", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("check -version", &out, &err), 24);
    EXPECT_EQ(err, "Error: one or more program is individually updated\n");
    ASSERT_EQ(t.Run("version", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("normal selected\n"), std::string::npos) << out;
    EXPECT_NE(out.find("NORMAL VERSION 03.12(07)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("BACKUP VERSION 01.02(03)\n"), std::string::npos) << out;
    // The backup image selected.
    t.firmware.setBackupSelected(true);
    EXPECT_EQ(t.Run("check -bkversion", &out, &err), 0) << err;
    EXPECT_EQ(t.Run("check -version", &out, &err), 21);
    EXPECT_EQ(err, "Error: Backup is selected (cfg_state=1)\n");
    tooltest::WriteFileText("../flash_data/backup_version.h", "#define NORMAL_MAJOR_VERSION 1\n"
                                                              "#define NORMAL_MINOR_VERSION 2\n"
                                                              "#define NORMAL_BUILD_NUMBER 4\n");
    EXPECT_EQ(t.Run("check -bkversion", &out, &err), 33);
    EXPECT_EQ(err, "Error: Version 01.02.04!=01.02.03\n");
    std::remove("../flash_data/backup_version.h");
    EXPECT_EQ(t.Run("check -bkversion", &out, &err), 32);
    EXPECT_NE(err.find("Error: Can't find ../flash_data/backup_version.h\n"), std::string::npos) << err;
}

TEST(CardToolOnCard, FailingFlashBlockStopsTheUpdate)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    MakeFlashData("fw", {"loadimg.ihex", "SysCpu.ihex", "SubCpu.ihex", "pec4_ver.hexout", "SysCpu4K.ihex",
                         "SubCpu4K.ihex"},
                  "normal_version.h", "NORMAL", 2, 0, 1, 9);
    std::vector<uint8_t> marker = {0xA5, 0xA5, 0xA5};
    t.rig.card->writeFlash(0, 0x380000, marker.data(), marker.size());
    // The third component's block fails its verify.
    t.rig.card->failFlashAt(0xC00000 + 0x100);
    std::string out, err;
    EXPECT_EQ(t.Run("flash_normal_update -path fw", &out, &err), static_cast<int>(0x82000009)) << out << err;
    EXPECT_NE(out.find("\n -> Failed.(82000009) Flash verify error.\n"), std::string::npos) << out;
    EXPECT_EQ(tooltest::CountOf(out, "-> Succeed."), 2) << out;
    uint8_t bytes[3] = {};
    t.rig.card->readFlash(0, 0x800000, bytes, 1);
    EXPECT_NE(bytes[0], 0xFF) << "the images before stay written";
    t.rig.card->readFlash(0, 0x1000000, bytes, 1);
    EXPECT_EQ(bytes[0], 0xFF) << "the images after are not written";
    t.rig.card->readFlash(0, 0x380000, bytes, 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), marker) << "the version block untouched";
    // Mended: a second run writes what is left and skips what is the same.
    t.rig.card->failFlashAt(std::nullopt);
    ASSERT_EQ(t.Run("flash_normal_update -path fw", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::CountOf(out, "done (same 00000400)"), 2) << out;
    t.rig.card->readFlash(0, 0x380000, bytes, 3);
    EXPECT_EQ(bytes[0], 2);
}

TEST(CardToolOnCard, Kvb810Branches)
{
    ToolOnCard t(0x9091);
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    // Every check after the record read is skipped on this board.
    EXPECT_EQ(t.Run("check -ctmp 0 -serial 1 -version -bkversion -ref", &out, &err), 0) << err;
    EXPECT_NE(out.find("No Error detected.\n"), std::string::npos) << out;
    // Address 0 is the HAC area: BPI mode unless "-normal" is given.
    std::string image(0x300, '\0');
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 5 + 1);
    tooltest::WriteFileText("hac.raw", image);
    ASSERT_EQ(std::system("objcopy -I binary -O ihex hac.raw hac.mcs"), 0);
    EXPECT_EQ(t.Run("flash_update 0 hac.mcs -normal", &out, &err), 0) << out << err;
    EXPECT_EQ(err, "");
    std::vector<uint8_t> flash(image.size());
    t.rig.card->readFlash(0, 0, flash.data(), flash.size());
    EXPECT_EQ(std::string(flash.begin(), flash.end()), image);
    EXPECT_EQ(t.Run("flash_update 0 hac.mcs", &out, &err), 0) << out << err;
    EXPECT_NE(err.find("The address you set is the area for HAC"), std::string::npos) << err;
    EXPECT_NE(err.find("i.e)\n\tflash_update 0 0 file -normal\n"), std::string::npos) << err;
    // A BPI image: every byte widened to the pair (0, byte).
    flash.resize(2 * image.size());
    t.rig.card->readFlash(0, 0, flash.data(), flash.size());
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_TRUE(flash[2 * i] == 0 && flash[2 * i + 1] == static_cast<uint8_t>(image[i])) << i;
    // The component table's flag goes into the KVB-810's own version block.
    uint8_t flag = 0;
    t.rig.card->readFlash(0, 0x3D00000 + 0x10, &flag, 1);
    EXPECT_EQ(flag, 1);
    // No backup components: only the version block is rebuilt.
    MakeFlashData("kvb", {}, "backup_version.h", "NORMAL", 4, 5, 6, 1);
    ASSERT_EQ(t.Run("flash_backup_update -path kvb", &out, &err), 0) << out << err;
    EXPECT_EQ(tooltest::CountOf(out, "-> Succeed."), 1) << out;
    uint8_t version[3] = {};
    t.rig.card->readFlash(0, 0x1D00000, version, 3);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 3), (std::vector<uint8_t>{4, 5, 6}));
    // The board memory check covers the KVB-810's 512 MiB; a faulty cell
    // fails it in both passes.
    ASSERT_EQ(t.Run("debug_mode -dram", &out, &err), 0) << out << err;
    EXPECT_NE(out.find("Check Board Dram\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Board Dram Check 20000000 byte Succeed\n"), std::string::npos) << out;
    t.rig.card->setMemoryFault(0x1234566);
    EXPECT_EQ(t.Run("debug_mode -dram", &out, &err), 5) << out << err;
    EXPECT_NE(out.find("Board Dram Check Failed 0=2 1=0\n"), std::string::npos) << out;
    EXPECT_NE(err.find("write/read data not match : 01234566 "), std::string::npos) << err;
    EXPECT_EQ(tooltest::CountOf(err, "write/read data not match"), 2) << err;
}

TEST(CardToolOnCard, FourChipEncodeAndDecodeSetUp)
{
    ToolOnCard t;
    ASSERT_EQ(t.opened, 0);
    std::string out, err;
    // Chip 0 takes chips 1 to 3 as its sub-codecs; chip 1 has only two above it.
    EXPECT_EQ(t.Run("enc_init e4k.es -4k 1 -info 256x16 -num 3", &out, &err), 0) << out << err;
    EXPECT_EQ(t.Run("enc_init e4k.es -enc 1 -4k 1", &out, &err), -1);
    EXPECT_NE(out.find("Failed: cannot open codec resource 0\n"), std::string::npos) << out;
    EXPECT_EQ(t.Run("dec_init e4k.es -dec 2 -4k 1", &out, &err), -1);
    EXPECT_NE(out.find("Failed: cannot open 0 resource SYS=0 1=1 2=0 3=0\n"), std::string::npos) << out;
    // Reset in 4K mode: mode 4 plus the words' numbers, the card reopened.
    const uint32_t resets = t.rig.card->resetCount();
    EXPECT_EQ(t.Run("reset -4k 1", &out, &err), 0) << out << err;
    EXPECT_GT(t.rig.card->resetCount(), resets);
    EXPECT_EQ(t.Run("enc_stop", &out, &err), 2) << "the engine went with the reset";
    tooltest::WriteFileText("e4k.es", std::string(0x1000, '\x11'));
    EXPECT_EQ(t.Run("dec_init e4k.es -4k 1 -info 256x16", &out, &err), -1) << "chip 1 by default: no chip 4";
    EXPECT_NE(out.find("Failed: cannot open 0 resource SYS=0 1=1 2=1 3=0\n"), std::string::npos) << out;
    EXPECT_EQ(t.Run("dec_init e4k.es -dec 0 -4k 1 -info 256x16", &out, &err), 0) << out << err;
}
