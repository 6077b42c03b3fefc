// The card tool as a program on the simulated cards loaded by name: its
// command line, prompt, history and scripts, the diagnostics script against
// its golden output, the PCI configuration against lspci, and the faults
// that sim-card-ctl injects.
#include "ToolProcess.h"
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using tooltest::ToolProcess;

namespace {

struct Rig
{
    explicit Rig(std::string cards = "qtx60,kvb810") : port(tooltest::FreePort())
    {
        env = {"KUVO_DEVICE_PROVIDERS=" SIMCARD_PROVIDER, "KUVO_SIM_CARDS=" + cards,
               "KUVO_SIM_CARD_PORT=" + std::to_string(port)};
    }
    std::unique_ptr<ToolProcess> Start(std::vector<std::string> args, const std::string& folder = ".")
    {
        args.insert(args.begin(), CARDTOOL_PATH);
        return std::make_unique<ToolProcess>(args, env, folder);
    }
    // One run with the given input; its exit status.
    int Run(std::vector<std::string> args, const std::string& input, std::string* out, std::string* err = nullptr)
    {
        auto p = Start(std::move(args));
        p->Send(input);
        const int status = p->Wait();
        *out = p->Out();
        if (err)
            *err = p->Err();
        return status;
    }
    // sim-card-ctl's answer to the lines.
    std::string Control(std::vector<std::string> lines)
    {
        lines.insert(lines.begin(), {SIM_CARD_CTL, "--port", std::to_string(port)});
        ToolProcess ctl(lines, {}, ".");
        ctl.Wait(20000);
        return ctl.Out();
    }
    int port;
    std::vector<std::string> env;
};

// Times, rates, build stamps and folders differ from run to run.
std::string Masked(std::string text)
{
    static const std::regex logName("Open .*/__log__/[0-9]{6}_[0-9]{6}_");
    static const std::regex compiled("compiled: .*");
    static const std::regex numbers(" *[0-9]+\\.[0-9]+Mbps \\( *[0-9]+(usec|nsec)\\)");
    text = std::regex_replace(text, logName, "Open __log__/<stamp>_");
    text = std::regex_replace(text, compiled, "compiled: <build>");
    text = std::regex_replace(text, numbers, " <rate>");
    return text;
}

} // namespace

TEST(CardToolProgram, CommandLineAndStartUp)
{
    Rig rig;
    std::string out, err;
    // One command given: it runs and the program ends without the prompt.
    EXPECT_EQ(rig.Run({"list"}, "", &out), 0);
    EXPECT_NE(out.find("[INFO]:param=list\n-v [1|2] for more verbose\nSlot:0 QTX-60\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("QTX60[0]> "), std::string::npos);
    EXPECT_NE(out.find("Delete Cmd[0]\nFinish\n"), std::string::npos);
    // A failing command (exit with a word, a word that names nothing) opens
    // the prompt.
    EXPECT_EQ(rig.Run({"nosuch", "words"}, "", &out, &err), 0);
    EXPECT_NE(err.find("nosuch is not found in command list"), std::string::npos);
    EXPECT_NE(out.find("QTX60[0]> "), std::string::npos);
    EXPECT_EQ(rig.Run({"-i", "9", "exit", "now"}, "", &out, &err), 0);
    EXPECT_NE(out.find("[INFO]:param=exit now\n"), std::string::npos);
    EXPECT_NE(out.find("QTX60[0]> "), std::string::npos) << "slot 9 opens slot 0";
    // "-" is "-f": the next word is the script.
    EXPECT_EQ(rig.Run({"-", "x"}, "", &out, &err), 0);
    EXPECT_NE(err.find("Can't open \"x\""), std::string::npos);
    // Single-card mode ignores slot lines.
    EXPECT_EQ(rig.Run({"-s"}, "1:\nlist\n", &out), 0);
    EXPECT_NE(out.find("QTX60> -v [1|2] for more verbose\nSlot:0 QTX-60\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("QTX60[1]"), std::string::npos);
    // A slot without a card.
    EXPECT_EQ(rig.Run({}, "3:\nexit\n", &out), 0);
    EXPECT_NE(out.find("Error: Can't open device\nError: Cound not find the specified card.\nQTX60[0]> "),
              std::string::npos)
        << out;

    // No card at all: the device cannot be opened.
    Rig none;
    none.env = {"KUVO_DEVICE_PROVIDERS="};
    EXPECT_EQ(none.Run({"list"}, "", &out), 254) << "Open's -2";
    EXPECT_NE(out.find("Error: Can't open device"), std::string::npos);
    EXPECT_EQ(out.find("PCI-Ex Debug Application"), std::string::npos) << "no banner";

    // A file where the log folder belongs.
    fs::create_directory("blocked");
    tooltest::WriteFileText("blocked/__log__", "x");
    auto p = rig.Start({"list"}, "blocked");
    EXPECT_EQ(p->Wait(), 254);
    EXPECT_NE(p->Out().find("Can't create log dir("), std::string::npos);
    EXPECT_NE(p->Out().find("/blocked/__log__) due to the same name file exist."), std::string::npos) << p->Out();
}

TEST(CardToolProgram, ScriptsGoOnOrStop)
{
    Rig rig;
    tooltest::WriteFileText("s.txt", "# a comment\n//hidden\n0;skipped\nnosuch\nlist\nexit\nhelp\n");
    std::string out, err;
    EXPECT_EQ(rig.Run({"-f", "s.txt"}, "", &out, &err), 0);
    EXPECT_NE(out.find("Open s.txt\n# a comment\nQTX60[0]> nosuch\nQTX60[0]> "), std::string::npos) << out;
    EXPECT_EQ(out.find("QTX60[0]> list"), std::string::npos) << "a failing line ends the script";
    EXPECT_EQ(out.find("hidden"), std::string::npos);
    EXPECT_EQ(rig.Run({"-g", "-f", "s.txt"}, "", &out, &err), 0);
    EXPECT_NE(out.find("QTX60[0]> list\n-v [1|2]"), std::string::npos) << "-g goes on";
    EXPECT_NE(out.find("QTX60[0]> exit\nDelete Cmd[0]\nFinish\n"), std::string::npos) << "exit ends the program";
    EXPECT_EQ(err.find("\nhelp\n"), std::string::npos) << "nothing after exit runs";
}

TEST(CardToolProgram, PromptHistory)
{
    Rig rig;
    std::string out, err;
    const std::string input = "history\n!!\nlist\nhelp\n!li\n!1\n!0\nlist\nlist\n!9\nhistory\n";
    ASSERT_EQ(rig.Run({}, input, &out, &err), 0);
    EXPECT_NE(err.find("Can't find candidate for \"!!\""), std::string::npos);
    EXPECT_NE(err.find("list\n"), std::string::npos);
    EXPECT_NE(err.find("     1: help\n"), std::string::npos);
    EXPECT_NE(err.find("     0: list\n"), std::string::npos);
    EXPECT_NE(err.find("Can't find candidate for \"!9\""), std::string::npos);
    // Stored: list, help, list (recalled), help, list (recalled), and the
    // two typed lists once more: no two equal lines in a row.
    const std::string listing = err.substr(err.rfind("     "));
    EXPECT_NE(err.find("     4: list\n     3: help\n     2: list\n     1: help\n     0: list\n"), std::string::npos)
        << err;
    EXPECT_EQ(tooltest::CountOf(out, "Slot:0 QTX-60\n"), 5) << "list ran five times";
}

TEST(CardToolProgram, DiagnosticsMatchTheirGoldenOutput)
{
    Rig rig;
    fs::copy_file(GOLDEN_DIR "/diag.txt", "diag.txt");
    std::string out, err;
    ASSERT_EQ(rig.Run({"-g", "-f", "diag.txt"}, "", &out, &err), 0) << err;
    const std::string masked = Masked(out);
    if (std::getenv("KUVO_UPDATE_GOLDEN"))
        tooltest::WriteFileText(GOLDEN_DIR "/diag.out", masked);
    EXPECT_EQ(masked, tooltest::ReadFileText(GOLDEN_DIR "/diag.out"));
    // The EEPROM bytes written are read back; the flash dump holds 64 MiB of
    // erased flash; the pattern files are not left behind.
    EXPECT_NE(out.find("00000020: 04030201 ffffffff"), std::string::npos);
    EXPECT_EQ(fs::file_size("flash.bin"), 64u << 20);
    EXPECT_FALSE(fs::exists("dmain.bin"));
    EXPECT_EQ(tooltest::CountOf(tooltest::ReadFileText("dma_write_result.xls"), "\n"), 4);
    EXPECT_NE(err.find("\tpci_set_command\n\tpci_set_cmd\n"), std::string::npos);
}

namespace {

// Random firmware images and the version header in folder/flash_data.
void MakeFlashData(const std::string& folder)
{
    fs::create_directories(folder + "/flash_data");
    std::mt19937 random(4);
    for (const char* f : {"loadimg.ihex", "SysCpu.ihex", "SubCpu.ihex", "pec4_ver.hexout", "SysCpu4K.ihex",
                          "SubCpu4K.ihex"}) {
        std::string image(0x400, '\0');
        for (char& c : image)
            c = static_cast<char>(random());
        tooltest::WriteFileText(folder + "/part.raw", image);
        const std::string command = "objcopy -I binary -O ihex " + folder + "/part.raw " + folder + "/flash_data/" + f;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    tooltest::WriteFileText(folder + "/flash_data/normal_version.h", "#define NORMAL_MAJOR_VERSION 2\n"
                                                                     "#define NORMAL_MINOR_VERSION 10\n"
                                                                     "#define NORMAL_BUILD_NUMBER 5\n");
}

} // namespace

TEST(CardToolProgram, MaintenanceScriptAgainstItsGoldenOutput)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    Rig rig("qtx60");
    rig.env.push_back("KUVO_SIM_CARD_SETUP=ref lock;rs422loop 0 1;board serial-write on");
    MakeFlashData(".");
    fs::create_directories("run");
    // Five 10-bit pictures whose lines fill whole v210 groups, as the card
    // sizes them (192 pixels: 512 bytes a line).
    ASSERT_EQ(std::system("ffmpeg -v error -y -f lavfi -i testsrc2=size=192x1080:rate=30000/1001 -frames:v 5 "
                          "-c:v v210 -f rawvideo run/src.v210"),
              0);
    fs::copy_file(GOLDEN_DIR "/maint.txt", "run/maint.txt", fs::copy_options::overwrite_existing);
    auto tool = rig.Start({"-g", "-f", "maint.txt"}, "run");
    ASSERT_EQ(tool->Wait(120000), 0) << tool->Err();
    const std::string out = tool->Out();
    // Timecodes and transfer times follow the card's free-running clock.
    static const std::regex timecode("Tc=[0-9a-f]{8}\\.[0-9]"), trans("Trans= *[0-9]+"),
        fileVersion("(API    VERSION|DRV    VERSION) [0-9.]+"),
        buffer("(WriteFileClose(Done)? +|Write +[0-9]+ )[0-9a-f]{8}"), mediacmp("\n[^\n]*/mediacmp -f");
    std::string masked = Masked(out);
    masked = std::regex_replace(masked, timecode, "Tc=<tc>");
    masked = std::regex_replace(masked, trans, "Trans=<us>");
    masked = std::regex_replace(masked, fileVersion, "$1 <file version>");
    masked = std::regex_replace(masked, buffer, "$1<address>");
    masked = std::regex_replace(masked, mediacmp, "\n<bin>/mediacmp -f");
    if (std::getenv("KUVO_UPDATE_GOLDEN"))
        tooltest::WriteFileText(GOLDEN_DIR "/maint.out", masked);
    EXPECT_EQ(masked, tooltest::ReadFileText(GOLDEN_DIR "/maint.out"));
    // Beside the golden text: the second update wrote no block, the checks
    // passed, the stream holds the five pictures.
    const size_t second = out.rfind("flash_normal_update -path ..");
    ASSERT_NE(second, std::string::npos);
    const std::string secondRun = out.substr(second, out.find("serial 12345", second) - second);
    EXPECT_EQ(tooltest::CountOf(secondRun, "done (same 00000000)"), 0) << secondRun;
    EXPECT_EQ(tooltest::CountOf(secondRun, "-> Succeed."), 7) << secondRun;
    EXPECT_NE(out.find("check -version -serial 12345 -ref -pciex 2,4,0\nNo Error detected.\n"), std::string::npos);
    EXPECT_EQ(tooltest::CountOf(tooltest::ReadFileText("run/e.es"), "TOYC"), 5);
    // The file encoded and decoded back equals its source, and the
    // comparison counted one pass.
    const std::string source = tooltest::ReadFileText("run/src.v210");
    ASSERT_EQ(source.size(), 5u * 512 * 1080);
    EXPECT_TRUE(tooltest::ReadFileText("run/dec.v210") == source);
    EXPECT_EQ(tooltest::ReadFileText("run/__diff__/_diff_es.log"), "1 0\n");
    for (const char* big : {"run/src.v210", "run/dec.v210", "run/e.es"})
        fs::remove(big);
}

TEST(CardToolProgram, CheckAndDiffAfterSimCardCtl)
{
    Rig rig("qtx60");
    auto tool = rig.Start({"-g"});
    ASSERT_TRUE(tool->WaitForOutput("QTX60[0]> "));
    EXPECT_EQ(rig.Control({"temperature 0 45 70"}), "OK temperature\n");
    tool->Send("check -ctmp 60\n");
    EXPECT_TRUE(tool->WaitForError("Error: CpuTmp   60>=70\n"));
    EXPECT_EQ(rig.Control({"ref unlock", "frames 1"}), "OK ref\nOK frames\n");
    tool->Send("check -ref\n");
    EXPECT_TRUE(tool->WaitForError(" is not lock (expect 3?)\n"));
    // Two different files: the comparison fails and keeps its evidence.
    tooltest::WriteFileText("one.es", "stream one");
    tooltest::WriteFileText("two.es", "stream two");
    tool->Send("diff one.es two.es\n");
    EXPECT_TRUE(tool->WaitForOutput("Detect Diff("));
    tool->Send("exit\n");
    EXPECT_EQ(tool->Wait(), 0);
    const std::string list = tooltest::ReadFileText("cardtoolErr.lst");
    EXPECT_NE(list.find("__diff__\\"), std::string::npos) << list;
    int copies = 0;
    for (const auto& entry : fs::directory_iterator("__diff__"))
        copies += entry.path().filename().string().find("two.es") != std::string::npos;
    EXPECT_EQ(copies, 1);
}

TEST(CardToolProgram, ConfigurationSpaceAgreesWithLspci)
{
    if (std::system("command -v lspci > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "lspci (pciutils) is not installed";
    Rig rig("qtx60");
    std::string out;
    ASSERT_EQ(rig.Run({"-g"}, "pci_cfg_dump 100\npci_cfg_read\n", &out), 0);
    // The dump's bytes, in the form lspci -x prints and -F reads.
    std::istringstream lines(out);
    std::string line, dump = "01:00.0 Multimedia video controller: Device 1d3c:90c0 (rev 01)\n";
    int rows = 0;
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        static const std::regex row("^([0-9a-f]{8}): ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})  ");
        if (!std::regex_search(l, m, row) || rows >= 16)
            continue;
        char head[8];
        std::snprintf(head, sizeof head, "%02x:", rows * 16);
        dump += head;
        for (int k = 2; k <= 5; ++k)
            for (int b = 0; b < 4; ++b)
                dump += " " + m[k].str().substr(2 * b, 2);
        dump += "\n";
        ++rows;
    }
    ASSERT_EQ(rows, 16);
    tooltest::WriteFileText("config.txt", dump + "\n");
    ASSERT_EQ(std::system("lspci -F config.txt -vvv > lspci.txt 2>&1"), 0);
    const std::string lspci = tooltest::ReadFileText("lspci.txt");
    // Each reading as both tools see it.
    const struct { const char* tool; const char* lspci; } pairs[] = {
        {"      Version                           = 03\n", "Power Management version 3"},
        {"      Capable of 64bits                 = 1\n", "64bit+"},
        {"      capability version                = 02\n", "Express (v2) Endpoint"},
        {"      negotiated link speed             = 02\n", "LnkSta:\tSpeed 5GT/s"},
        {"      negotiated link width             = 04\n", "Width x4"},
        {"      maximum link speed                = 02\n", "LnkCap:\tPort #0, Speed 5GT/s, Width x4"},
        {"Capabilities Pointer             : (34h) = 40\n", "Capabilities: [40] Power Management"},
        {"MSI message address lower        : (54h) = fee00000\n", "Address: 00000000fee00000  Data: 4021"},
        {"      Per Vector Mask Capable           = 0\n", "Maskable-"},
        {"      max payload size supported        = 1\n", "MaxPayload 256 bytes"},
    };
    for (const auto& p : pairs) {
        EXPECT_NE(out.find(p.tool), std::string::npos) << p.tool;
        EXPECT_NE(lspci.find(p.lspci), std::string::npos) << p.lspci << "\n" << lspci;
    }
}

TEST(CardToolProgram, FaultsFromSimCardCtl)
{
    // Stepped frames: no transfer of the card's own (status reads every
    // frame) comes between a fault and the command it is meant for.
    Rig rig("qtx60");
    rig.env.push_back("KUVO_SIM_CARD_FPS=0");
    auto tool = rig.Start({});
    ASSERT_TRUE(tool->WaitForOutput("QTX60[0]> "));
    // A report of the card reaches the report thread.
    EXPECT_EQ(rig.Control({"report erro 0x81000003 0x12"}), "OK report\n");
    EXPECT_TRUE(tool->WaitForOutput("<<< Error  [0] {20} code=81000003 sub=00000012 >>>\n"));
    EXPECT_EQ(rig.Control({"report warn 0x44000001 0x0C8201A2", "report rslt 0x5 0x6"}), "OK report\nOK report\n");
    EXPECT_TRUE(tool->WaitForOutput("IX0 DetSdi=0|LockCnd=82|DetFmt=    Unknown(01)|SdiFmt=1080_60p_DL(a2)"));
    EXPECT_TRUE(tool->WaitForOutput("<<<Result [0] {20} code=00000005 sub=00000006>>>\n"));
    // A format change on an input is reported by the card at the next frame.
    EXPECT_EQ(rig.Control({"input 3 port 1", "frames 1"}), "OK input\nOK frames\n");
    EXPECT_TRUE(tool->WaitForOutput("RX1 DetSdi=1|LockCnd=82|DetFmt=   1080_50i(83)|SdiFmt=   1080_50i(83)"));

    // One corrupted byte read back: the mismatch and both files.
    EXPECT_EQ(rig.Control({"dma corrupt 5"}), "OK next read corrupted\n");
    tool->Send("pci_dma_chk_read inc 1 0 1000 2\n");
    EXPECT_TRUE(tool->WaitForOutput("[5] Verify Err\ndstData[5] = FA  srcData[5] = 05\n"));
    ASSERT_TRUE(tool->WaitForOutput("hwMin"));
    const std::string in = tooltest::ReadFileText("dmain.bin"), got = tooltest::ReadFileText("dmaout.bin");
    ASSERT_EQ(in.size(), 0x1000u);
    ASSERT_EQ(got.size(), 0x1000u);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(in[i] != got[i], i == 5) << i;

    // A transfer the card drops: the driver's watchdog ends it with an error.
    EXPECT_EQ(rig.Control({"dma fail"}), "OK next transfer fails\n");
    tool->Send("pci_dma_read lost.bin 0 1000\n");
    EXPECT_TRUE(tool->WaitForError("DmaRead Err: "));
    tool->Send("pci_reg_read 424\n");
    EXPECT_TRUE(tool->WaitForOutput("[00000424]: 00000001\n")) << "the card works on";

    // Unplugged: the tool still ends in order.
    EXPECT_EQ(rig.Control({"unplug"}), "OK unplugged\n");
    tool->Send("exit\n");
    EXPECT_EQ(tool->Wait(), 0);
    EXPECT_NE(tool->Out().find("Finish\n"), std::string::npos);
}

namespace {

// ffmpeg's framemd5 of a raw v210 1080 file: one checksum per frame.
std::vector<std::string> FrameMd5(const std::string& file)
{
    const std::string list = file + ".md5";
    const std::string command = "ffmpeg -v error -f v210 -video_size 1920x1080 -framerate 30000/1001 -i " + file +
                                " -f framemd5 " + list + " 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::string> sums;
    std::istringstream lines(tooltest::ReadFileText(list));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(CardToolProgram, StreamScriptPlaysCapturesAndEncodes)
{
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_EQ(std::system("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -frames:v 60 "
                          "-c:v v210 -f rawvideo src.v210"),
              0);
    // Output 1 looped to input 0, which takes only what it plays; the clock
    // waits for each frame to be read, so a loaded machine drops none.
    Rig rig("qtx60");
    rig.env.push_back("KUVO_SIM_CARD_SETUP=loop 1 only;clock 29.97 paced 1000");
    // A 5.5 MB transfer of the simulated card on a loaded machine can outlast
    // the driver's half-second watchdog: its waits are stretched.
    rig.env.push_back("KUVO_WAIT_SCALE=6");
    fs::copy_file(GOLDEN_DIR "/stream.txt", "stream.txt");
    std::string out, err;
    ASSERT_EQ(rig.Run({"-f", "stream.txt"}, "", &out, &err), 0) << err;
    const std::string masked = Masked(out);
    if (std::getenv("KUVO_UPDATE_GOLDEN"))
        tooltest::WriteFileText(GOLDEN_DIR "/stream.out", masked);
    // The commands in order; the engines' end lines come from their own
    // threads, so only the set of lines is compared.
    auto lines = LinesOf(masked), golden = LinesOf(tooltest::ReadFileText(GOLDEN_DIR "/stream.out"));
    auto prompts = [](const std::vector<std::string>& all) {
        std::vector<std::string> p;
        for (const auto& l : all)
            if (l.rfind("QTX60[0]> ", 0) == 0)
                p.push_back(l);
        return p;
    };
    EXPECT_EQ(prompts(lines), prompts(golden));
    std::sort(lines.begin(), lines.end());
    std::sort(golden.begin(), golden.end());
    EXPECT_EQ(lines, golden) << out;

    // Every frame played came back, in order.
    const auto source = FrameMd5("src.v210"), captured = FrameMd5("cap");
    ASSERT_EQ(source.size(), 60u);
    EXPECT_EQ(captured, source);
    EXPECT_EQ(tooltest::ReadFileText("caperr.log.log"), "") << "no timecode break";
    // Ten proxy pictures of the toy codec, each a quarter-size picture.
    const std::string proxy = tooltest::ReadFileText("prxy.es");
    EXPECT_EQ(proxy.size(), 10u * (32 + ((480u * 270 * 2 + 1023) & ~1023u)));
    EXPECT_EQ(tooltest::CountOf(proxy, "TOYC"), 10);
    fs::remove("src.v210");
    fs::remove("cap");
}

TEST(CardToolProgram, TimecodeJumpLandsInTheCaptureErrorLog)
{
    // Stepped frames: the capture checks each frame's timecode; a jump made
    // by sim-card-ctl is logged and the capture goes on.
    Rig rig("qtx60");
    rig.env.push_back("KUVO_SIM_CARD_FPS=0");
    auto tool = rig.Start({});
    ASSERT_TRUE(tool->WaitForOutput("QTX60[0]> "));
    tool->Send("rsin_init - -src 0 -type 5 -chk NDF -errlog tcerr.log -log 1 -tsel 0x12\n");
    ASSERT_TRUE(tool->WaitForOutput("Open tcerr.log.log\n"));
    // Timecode select (mode 2 AUTO, source 1) and audio groups (default 3) as the card keeps them.
    EXPECT_EQ(rig.Control({"settings 0"}), "OK port 0 tcsel 2 1 0 groups 0x3 rs422 0x0 resize off 0 phase 0 0\n");
    tool->Send("rsin_start -src 0\n");
    ASSERT_TRUE(tool->WaitForOutput("QTX60[0]> ", 20000, tool->Out().find("Open tcerr.log.log") + 1));
    // The capture opens its stream after a pause of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            ASSERT_EQ(rig.Control({"frames 1"}), "OK frames\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
    step(10);
    EXPECT_EQ(rig.Control({"drop 5"}), "OK drop\n");
    step(10);
    tool->Send("rsin_stop -src 0\n");
    ASSERT_TRUE(tool->WaitForOutput("Target=0 Rx0_5="));
    tool->Send("exit\n");
    EXPECT_EQ(tool->Wait(), 0);
    // Frame 9 is followed by frame 15: both its fields are marked, and the
    // frames after it are still checked.
    const std::string log = tooltest::ReadFileText("tcerr.log.log");
    EXPECT_NE(log.find("[0] 00000009.1 "), std::string::npos) << log;
    EXPECT_NE(log.find("[0] 00000015.0 #"), std::string::npos) << log;
    EXPECT_NE(log.find("[0] 00000015.1 #"), std::string::npos) << log;
    EXPECT_EQ(tooltest::CountOf(log, "#"), 2) << log;
    EXPECT_NE(log.find("[0] 00000020.0 "), std::string::npos) << "the capture went on\n" << log;
}
