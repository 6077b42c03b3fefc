// Start and stop commands of the streaming engines: one family that differs
// in the engine slot, the id option and the messages.
#include "CommandOptions.h"
#include "engines/CBbInOut.h"
#include "engines/CBbOut.h"
#include "engines/CDecProc.h"
#include "engines/CEncDec.h"
#include "engines/CEncProc.h"
#include "engines/CPrxyIn.h"
#include "engines/CRs422.h"
#include "engines/CRsIn.h"
#include "shell/CCommandIf.h"
#include "shell/ValueParsers.h"

#include <cstring>
#include <functional>

namespace {

struct Family
{
    bool stop;
    const char* idOption;
    const char* idHelp;
    int maxId;
    int defaultId;
    bool hasWait;
    bool hasEnd;
    const char* invalidId;   // null: result 2 without a message
    const char* notActive;   // start: not active; stop: not created
    const char* failed;
    bool failedWithId = false;   // the Failed line names the id before the result
};

struct Engine
{
    std::function<bool()> exists;
    std::function<bool()> running;
    std::function<int(int timecode, int timeValue, int relative, int wait, int end)> call;
    std::function<void()> remove;
};

void PrintFailed(const Family& f, int id, int result)
{
    if (f.failedWithId)
        std::printf(f.failed, id, result);
    else
        std::printf(f.failed, result);
}

int RunFamily(int argc, char** argv, const Family& f, const std::function<Engine(int)>& engineOf)
{
    std::vector<OptionSpec> options;
    if (std::strcmp(f.idOption, "-enc") == 0 || std::strcmp(f.idOption, "-dec") == 0)
        options.push_back({f.idOption, f.idHelp});
    options.push_back({"-tc", f.stop ? "end timecode      : hh:mm:ss:ff, +hh:mm:ss:ff relative (*-1=at once)"
                                     : "begin timecode    : hh:mm:ss:ff, +hh:mm:ss:ff relative (*-1=at once)"});
    options.push_back({"-ti", f.stop ? "end time          : number, +number relative (*-1=at once)"
                                     : "begin time        : number, +number relative (*-1=at once)"});
    if (f.hasWait)
        options.push_back({"-wait", "waittime           : waittime(*1000=1000msec)"});
    if (f.hasEnd)
        options.push_back({"-end", "wait for the end of the stream file", false});
    if (options.front().name != f.idOption)
        options.push_back({f.idOption, f.idHelp});
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    int timecode = -1, timeValue = -1, tcRelative = 0, tiRelative = 0, wait = 5000, end = 0, id = f.defaultId;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* value) {
        const std::string name = options[static_cast<size_t>(k)].name;
        if (name == "-tc") {
            tcRelative = value[0] == '+';
            timecode = ParseTimecodeText(value + tcRelative);
        } else if (name == "-ti") {
            tiRelative = value[0] == '+';
            timeValue = static_cast<int>(ReadAnyBase(value + tiRelative));
        } else if (name == "-wait") {
            wait = static_cast<int>(static_cast<unsigned long>(std::strtoul(value, nullptr, 0)));
        } else if (name == "-end") {
            end = 1;
        } else {
            id = static_cast<int>(ReadAnyBase(value));
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (id < 0 || id > f.maxId) {
        if (!f.invalidId)
            return 2;
        std::fprintf(stderr, f.invalidId, id);
        return 4;
    }
    Engine e = engineOf(id);
    if (!f.stop) {
        if (!e.exists() || !e.running()) {
            std::fprintf(stderr, f.notActive, id);
            return f.invalidId ? 4 : 0;
        }
        const int relative = timecode != -1 ? tcRelative : timeValue != -1 ? tiRelative : 0;
        const int r = e.call(timecode, timeValue, relative, 0, 0);
        if (r != 0) {
            PrintFailed(f, id, r);
            return 16;
        }
        return 0;
    }
    if (!e.exists()) {
        if (!f.invalidId)
            return 2;
        std::fprintf(stderr, f.notActive, id);
        return 4;
    }
    int r = 0;
    if (e.running())
        r = e.call(timecode, timeValue, tcRelative | tiRelative, wait, end);
    // The engine goes whatever its stop answered: it has joined its
    // threads, or a late one keeps what it uses alive on its own.
    e.remove();
    if (r != 0) {
        PrintFailed(f, id, r);
        return 16;
    }
    return 0;
}

template <typename T>
Engine SlotEngine(T*& slot, std::function<bool(T&)> running,
                  std::function<int(T&, int, int, int, int, int)> call)
{
    Engine e;
    e.exists = [&slot] { return slot != nullptr; };
    e.running = [&slot, running] { return slot && running(*slot); };
    e.call = [&slot, call](int tc, int ti, int rel, int wait, int end) { return call(*slot, tc, ti, rel, wait, end); };
    e.remove = [&slot] {
        delete slot;
        slot = nullptr;
    };
    return e;
}

} // namespace

int CCommandIf::cmd_bbinout_start(int argc, char** argv)
{
    static const Family f{false, "-proc", "Process Id           : *0, 1", 1, 0, false, false,
                          "Invalid BbInOut Process Id %d\n", "BbInOut Process Id %d is not active\n",
                          "Failed: CBbInOut::Start(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CBbInOut>(m_BbInOut[id], [](CBbInOut& e) { return e.IsRunning() != 0; },
                                    [](CBbInOut& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_bbinout_stop(int argc, char** argv)
{
    static const Family f{true, "-proc", "Process Id           : *0, 1", 1, 0, false, false,
                          "Invalid BbInOut Process Id %d\n", "BbInOut Id %d is not created\n",
                          "Failed: CBbInOut::Stop(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CBbInOut>(m_BbInOut[id], [](CBbInOut& e) { return e.IsRunning() != 0; },
                                    [](CBbInOut& e, int tc, int ti, int rel, int, int) {
                                        return e.Stop(tc, ti, rel, 1000);
                                    });
    });
}

int CCommandIf::cmd_rsin_start(int argc, char** argv)
{
    static const Family f{false, "-src", "Source Id          : *0 - 3", 3, 0, false, false, "Invalid Src Id %d\n",
                          "Src Id %d is not active\n", "Failed: CRsIn::Start(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CRsIn>(m_RsIn[id], [](CRsIn& e) { return e.IsThreadRunning() != 0; },
                                 [](CRsIn& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_bbout_start(int argc, char** argv)
{
    static const Family f{false, "-dst", "Destination Id     : *0 - 3", 3, 0, false, false,
                          "Invalid Destination Id %d\n", "Destination Id %d is not active\n",
                          "Failed: CBbOut::Start(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CBbOut>(m_BbOut[id], [](CBbOut& e) { return e.IsThreadRunning(1) != 0; },
                                  [](CBbOut& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_bbout_stop(int argc, char** argv)
{
    static const Family f{true, "-dst", "Destination Id     : *0 - 3", 3, 0, true, false,
                          "Invalid Destination Id %d\n", "BbOut Id %d is not create\n",
                          "Failed: CBbOut::Stop(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CBbOut>(m_BbOut[id], [](CBbOut& e) { return e.IsThreadRunning(1) != 0; },
                                  [](CBbOut& e, int tc, int ti, int rel, int wait, int) {
                                      return e.Stop(tc, ti, rel, wait);
                                  });
    });
}

int CCommandIf::cmd_enc_start(int argc, char** argv)
{
    static const Family f{false, "-enc", "Encoder Id         : *0 - 3", 3, 0, false, false, nullptr,
                          "Enc operation task is not active.\nPlease execute enc_init.\nCan't start encoding thread.\n",
                          "Failed: CEncProc::Start() : [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CEncProc>(m_Enc[id], [](CEncProc& e) { return e.IsRunning() != 0; },
                                    [](CEncProc& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_enc_stop(int argc, char** argv)
{
    static const Family f{true, "-enc", "Encoder Id         : *0 - 3", 3, 0, true, true, nullptr, "",
                          "Failed: CEncProc::Stop(%d): [err]=%08x\n", true};
    const int fps = FormatFrameRate(m_SysFormat);
    return RunFamily(argc, argv, f, [this, fps](int id) {
        return SlotEngine<CEncProc>(m_Enc[id], [](CEncProc& e) { return e.IsRunning() != 0; },
                                    [fps](CEncProc& e, int tc, int ti, int rel, int wait, int end) {
                                        // An end timecode is waited for as long as the pictures up to
                                        // it last, and then the wait given.
                                        const int64_t total = int64_t(wait) + e.MsToTimecode(tc, fps);
                                        return e.StopAt(tc, ti, rel, end,
                                                        total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total));
                                    });
    });
}

int CCommandIf::cmd_dec_start(int argc, char** argv)
{
    static const Family f{false, "-dec", "Decoder Id         : 0, *1, 2, 3", 3, 1, false, false, nullptr,
                          "Dec operation task is not active.\nPlease execute dec_init.\nCan't start decoding thread.\n",
                          "Failed: CDecProc::Start(%d) : [err]=%08x\n", true};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CDecProc>(m_Dec[id], [](CDecProc& e) { return e.IsRunning() != 0; },
                                    [](CDecProc& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_dec_stop(int argc, char** argv)
{
    static const Family f{true, "-dec", "Decoder Id         : 0, *1, 2, 3", 3, 1, true, true, nullptr, "",
                          "Failed: CDecProc::Stop(%d): [err]=%08x\n", true};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CDecProc>(m_Dec[id], [](CDecProc& e) { return e.IsRunning() != 0; },
                                    [](CDecProc& e, int tc, int ti, int rel, int wait, int end) {
                                        return e.StopAt(tc, ti, rel, end, wait);
                                    });
    });
}

int CCommandIf::cmd_encdec_start(int argc, char** argv)
{
    static const Family f{false, "-proc", "Process Id           :  0, *1", 1, 0, false, false,
                          "Invalid EncDec Process Id %d\n", "EncDec Process Id %d is not active\n",
                          "Failed: CEncProc::Start() : [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CEncDec>(m_EncDec[id], [](CEncDec& e) { return e.IsRunning() != 0; },
                                   [](CEncDec& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_encdec_stop(int argc, char** argv)
{
    static const Family f{true, "-proc", "Process Id           :  0, *1", 1, 0, true, false,
                          "Invalid EncDec Process Id %d\n", "EncDec Id %d is not create\n",
                          "Failed: CEncProc::Stop(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CEncDec>(m_EncDec[id], [](CEncDec& e) { return e.IsRunning() != 0; },
                                   [](CEncDec& e, int tc, int ti, int rel, int wait, int) {
                                       return e.Stop(tc, ti, rel, wait);
                                   });
    });
}

int CCommandIf::cmd_rs422_start(int argc, char** argv)
{
    static const Family f{false, "-port", "Port Id            : *0 - 3", 3, 0, false, false, "Invalid Destination Id %d\n",
                          "Destination Id %d is not active\n", "Failed: CRs422::Start(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CRs422>(m_Rs422[id], [](CRs422& e) { return e.IsThreadRunning(0) != 0; },
                                  [](CRs422& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_rs422_stop(int argc, char** argv)
{
    static const Family f{true, "-port", "Port Id            : *0 - 3", 3, 0, true, false, "Invalid Destination Id %d\n",
                          "CRs422 Id %d is not create\n", "Failed: CRs422::Stop(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CRs422>(m_Rs422[id], [](CRs422& e) { return e.IsThreadRunning(0) != 0; },
                                  [](CRs422& e, int tc, int ti, int rel, int wait, int) {
                                      return e.Stop(tc, ti, rel, wait);
                                  });
    });
}

int CCommandIf::cmd_prxy_start(int argc, char** argv)
{
    static const Family f{false, "-src", "Source Id          : *0 - 3", 3, 0, false, false, "Invalid Destination Id %d\n",
                          "Destination Id %d is not active\n", "Failed: CPrxyIn::Start(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CPrxyIn>(m_PrxyIn[id], [](CPrxyIn& e) { return e.IsThreadRunning() != 0; },
                                   [](CPrxyIn& e, int tc, int ti, int rel, int, int) { return e.Start(tc, ti, rel, 0); });
    });
}

int CCommandIf::cmd_prxy_stop(int argc, char** argv)
{
    static const Family f{true, "-src", "Source Id          : *0 - 3", 3, 0, true, false, "Invalid Destination Id %d\n",
                          "BbOut Id %d is not create\n", "Failed: CPrxyIn::Stop(): [err]=%08x\n"};
    return RunFamily(argc, argv, f, [this](int id) {
        return SlotEngine<CPrxyIn>(m_PrxyIn[id], [](CPrxyIn& e) { return e.IsThreadRunning() != 0; },
                                   [](CPrxyIn& e, int tc, int ti, int rel, int wait, int) {
                                       return e.Stop(tc, ti, rel, wait);
                                   });
    });
}
