// Scoring of automated test runs: diff compares two stream files through
// the outside comparison program, rsin_stop scores a capture's timecode
// check; failures keep copies of their evidence in "__diff__" and a line in
// "cardtoolErr.lst", and every scored check counts in a counter file.
#include "CommandOptions.h"
#include "engines/CLogMng.h"
#include "engines/CRsIn.h"
#include "shell/CCommandIf.h"
#include "shell/ImageReaders.h"
#include "shell/ValueParsers.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace {

std::string Stamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    ::localtime_r(&now, &t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// A name that stays in the folder it is given in: no "..", not absolute.
bool StaysInside(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string BaseName(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Adds one to the pass or the fail count of a counter file ("%d %d").
void Score(const char* counterFile, int result)
{
    int pass = 0, fail = 0;
    if (FILE* f = std::fopen(counterFile, "r")) {
        if (std::fscanf(f, "%d %d", &pass, &fail) != 2)
            pass = fail = 0;
        std::fclose(f);
    }
    ++(result != 0 ? fail : pass);
    if (FILE* f = std::fopen(counterFile, "w")) {
        std::fprintf(f, "%d %d\n", pass, fail);
        std::fclose(f);
    }
}

} // namespace

int SaveErrorCopy(const char* fileName, int type)
{
    if (!fileName) {
        std::printf("file is not found\n");
        return 1;
    }
    const std::string source = fileName;
    const char* suffix = type == 1 ? "_lib.log" : type == 2 ? "_cmd.log" : nullptr;
    // The log copies take the log's own name apart; a given name keeps only
    // its base name, so nothing lands outside "__diff__".
    if (type != 1 && type != 2 && !StaysInside(source)) {
        std::fprintf(stderr, "Can't copy \"%s\": it leaves its folder.\n", fileName);
        return 3;
    }
    const std::string destination = "__diff__/" + Stamp() + (suffix ? suffix : BaseName(source));
    if (source.size() + destination.size() >= 492) {
        std::printf("command is too long\n");
        return 2;
    }
    if (type == 3) {
        std::string line = destination;
        for (char& c : line)
            if (c == '/')
                c = '\\';
        FILE* list = std::fopen("cardtoolErr.lst", "a");
        if (!list)
            return 4;
        std::fprintf(list, "%s\n", line.c_str());
        std::fclose(list);
        return 0;
    }
    FILE* in = std::fopen(fileName, "rb");
    struct stat st{};
    if (!in || ::stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (in)
            std::fclose(in);
        std::fprintf(stderr, "Can't find Src file(\"%s\").\n", fileName);
        return 3;
    }
    std::printf("copy %s %s\n", fileName, destination.c_str());
    // Copied in-process: no command line sees the names.
    FILE* out = std::fopen(destination.c_str(), "wb");
    int result = out ? 0 : 5;
    char buffer[65536];
    for (size_t n; out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        if (std::fwrite(buffer, 1, n, out) != n)
            result = 5;
    std::fclose(in);
    if (out && std::fclose(out) != 0)
        result = 5;
    return result;
}

void CCommandIf::SaveEvidence(const char* checkedFile)
{
    if (checkedFile)
        SaveErrorCopy(checkedFile, 0);
    if (m_LogLib) {
        const std::string name = m_LogLib->FileName();
        SaveErrorCopy(name.c_str(), 1);
    }
    if (m_LogCmd) {
        const std::string name = m_LogCmd->FileName();
        SaveErrorCopy(name.c_str(), 2);
    }
    SaveErrorCopy("cardtool.log", 3);
}

int CCommandIf::cmd_diff(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-type", "diff type(*0=just compare)     : the compare method"}};
    auto usage = [&]() {
        PrintOptionUsage("%s [targe_file] [source_file] ", argv[0], options);
        return 1;
    };
    if (AsksHelp(argc, argv) || argc < 3)
        return usage();
    int type = 0;
    const char* bad = ParseOptions(argc, argv, 3, options,
                                   [&](int, const char* v) { type = static_cast<int>(ReadAnyBase(v)); });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return usage();
    }
    if (type != 0)
        return 0;
    const int r = RunMediaCmp(argv[1], argv[2], "-e");
    if (r != 0) {
        std::printf("Detect Diff(%08x) between reference and generated.\n", static_cast<unsigned>(r));
        SaveEvidence(argv[2]);
    }
    const size_t n = std::strlen(argv[1]);
    const bool rsz = n > 3 && std::strcmp(argv[1] + n - 4, ".rsz") == 0;
    Score(rsz ? "__diff__/_diff_rsz.log" : "__diff__/_diff_es.log", r);
    return r;
}

int CCommandIf::cmd_rsin_stop(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-tc", "timecode           : end timecode\"xx:xx:xx:xx\" (*-1=Immediate)"},
        {"-ti", "timeinfo           : end timeinfo(*-1=Immediate)"},
        {"-wait", "waittime           : waittime(*10000=10000msec)"},
        {"-src", "Source SDI Port    : *0,  1, 2, 3"},
        {"-log", "OutputLoc          : *0(no output),  1(output log)"},
    };
    if (AsksHelp(argc, argv)) {
        PrintOptionUsage("%s", argv[0], options);
        return 1;
    }
    int timecode = -1, timeValue = -1, relative = 0, wait = 10000, id = 0, log = 0;
    const char* bad = ParseOptions(argc, argv, 1, options, [&](int k, const char* v) {
        if (!v)
            return;
        switch (k) {
        case 0:
            relative |= v[0] == '+';
            timecode = ParseTimecodeText(v + (v[0] == '+'));
            break;
        case 1:
            relative |= v[0] == '+';
            timeValue = static_cast<int>(ReadAnyBase(v + (v[0] == '+')));
            break;
        case 2: wait = static_cast<int>(std::strtoul(v, nullptr, 0)); break;
        case 3: id = static_cast<int>(ReadAnyBase(v)); break;
        default: log = static_cast<int>(ReadAnyBase(v)); break;
        }
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return 3;
    }
    if (id < 0 || id > 3) {
        std::fprintf(stderr, "Invalid Src Id %d\n", id);
        return 4;
    }
    if (!m_RsIn[id]) {
        std::fprintf(stderr, "RsIn Id %d is not create\n", id);
        return 4;
    }
    int r = 0;
    if (m_RsIn[id]->IsThreadRunning()) {
        r = m_RsIn[id]->Stop(timecode, timeValue, relative, wait);
        if (log == 1) {
            if (r != 0) {
                std::printf("Detect TcCheckErr(%08x).\n", static_cast<unsigned>(r));
                SaveEvidence(nullptr);
            }
            Score("__diff__/_tc_err.log", r);
        }
    }
    delete m_RsIn[id];
    m_RsIn[id] = nullptr;
    if (r != 0) {
        std::printf("Failed: CRsIn::Stop(): [err]=%08x\n", static_cast<unsigned>(r));
        return 16;
    }
    return 0;
}

namespace {

uint16_t Half(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The parts of one ".aum" record, every position checked against its length.
struct AumParts
{
    const uint8_t* record = nullptr;
    uint32_t length = 0;
    uint32_t packets = 0, blocks = 0;
    uint32_t packetData = 0;    // first ancillary payload
    uint32_t audioStart = 0;    // block headers
    uint32_t blockData = 0;     // first audio block
    bool Inside(uint64_t at, uint64_t n) const { return at + n <= length; }
};

AumParts PartsOf(const uint8_t* record)
{
    AumParts p;
    p.record = record;
    std::memcpy(&p.length, record + 4, 4);
    if (p.length > 0x20000)
        p.length = 0x20000;
    p.packets = record[0];
    p.blocks = record[1];
    uint32_t ancillaryBytes = 0;
    std::memcpy(&ancillaryBytes, record + 8, 4);
    p.packetData = 16 + 8 * ((p.packets + 1) & ~1u);
    p.audioStart = ancillaryBytes > 0x20000 ? 0x20000 : 16 + ancillaryBytes;
    p.blockData = p.audioStart + 8 * ((p.blocks + 1) & ~1u);
    return p;
}

} // namespace

int CCommandIf::cmd_comp_aud(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-frm", "compare frame num     (*0=all frame)"},
        {"-gap", "audio data channel gap(*10)"},
        {"-aud", "check audio data only"},
    };
    auto usage = [&]() {
        PrintOptionUsage("%s [reference_file] [generated_file] ", argv[0], options);
        Score("__diff__/_diff_aum.log", 1);
        return 1;
    };
    if (AsksHelp(argc, argv) || argc < 3)
        return usage();
    long frames = 0, gap = 10, audioOnly = 0;
    const char* bad = ParseOptions(argc, argv, 3, options, [&](int k, const char* v) {
        (k == 0 ? frames : k == 1 ? gap : audioOnly) = ReadAnyBase(v);
    });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        return usage();
    }
    FILE* ref = std::fopen(argv[1], "rb");
    FILE* gen = std::fopen(argv[2], "rb");
    if (!ref || !gen) {
        std::fprintf(stderr, "Can't open \"%s\"\n", !ref ? argv[1] : argv[2]);
        if (ref)
            std::fclose(ref);
        if (gen)
            std::fclose(gen);
        return 2;
    }
    std::vector<uint8_t> a(0x20000), b(0x20000);
    int errors = 0, status = 0;
    for (long i = 0; frames == 0 || i < frames; ++i) {
        const int ra = ReadAumRecord(ref, a.data());
        const int rb = ReadAumRecord(gen, b.data());
        if (i > 0 && ra == 16 && rb == 16) {
            std::printf("No diff between source and target (%d)\n", static_cast<int>(i));
            break;
        }
        if (ra != 0 || rb != 0) {
            std::printf("Error: %s has not suffienct data %d\n", ra != 0 ? argv[1] : argv[2], static_cast<int>(i));
            status = ra != 0 ? ra : rb;
            break;
        }
        if (!audioOnly && std::memcmp(a.data(), b.data(), 16) != 0) {
            std::printf("Error: Some diffs are detected in meta audio header %d\n", static_cast<int>(i));
            status = 4;
            break;
        }
        const AumParts pa = PartsOf(a.data()), pb = PartsOf(b.data());
        if (!audioOnly) {
            uint32_t atA = pa.packetData, atB = pb.packetData;
            for (uint32_t k = 0; k < std::max(pa.packets, pb.packets); ++k) {
                const bool hasA = k < pa.packets && pa.Inside(16 + 8 * k, 8);
                const bool hasB = k < pb.packets && pb.Inside(16 + 8 * k, 8);
                const uint8_t* ha = hasA ? pa.record + 16 + 8 * k : nullptr;
                const uint8_t* hb = hasB ? pb.record + 16 + 8 * k : nullptr;
                if (!ha || !hb || std::memcmp(ha, hb, 4) != 0) {
                    std::printf("Error: Some diffs are detected in meta header CH=%d FRM=%d\n", static_cast<int>(k),
                                static_cast<int>(i));
                    ++errors;
                } else {
                    const uint32_t n = Half(ha + 6);
                    if (!pa.Inside(atA, n) || !pb.Inside(atB, n) || std::memcmp(pa.record + atA, pb.record + atB, n) != 0) {
                        std::printf("Error: Some diffs are detected in meta contents CH=%d FRM=%d\n",
                                    static_cast<int>(k), static_cast<int>(i));
                        ++errors;
                    }
                }
                if (ha)
                    atA += (Half(ha + 6) + 31) & ~31u;
                if (hb)
                    atB += (Half(hb + 6) + 31) & ~31u;
            }
        }
        uint32_t atA = pa.blockData, atB = pb.blockData;
        for (uint32_t k = 0; k < std::max(pa.blocks, pb.blocks); ++k) {
            const uint8_t* ha = k < pa.blocks && pa.Inside(pa.audioStart + 8 * k, 8) ? pa.record + pa.audioStart + 8 * k
                                                                                      : nullptr;
            const uint8_t* hb = k < pb.blocks && pb.Inside(pb.audioStart + 8 * k, 8) ? pb.record + pb.audioStart + 8 * k
                                                                                      : nullptr;
            if (!ha || !hb || ha[0] != hb[0]) {
                std::printf("Error: Some diffs are detected in audio header CH=%d FRM=%d Ref=%02x Tar=%02x\n",
                            static_cast<int>(k), static_cast<int>(i), ha ? ha[0] : 0, hb ? hb[0] : 0);
                ++errors;
            } else {
                const uint32_t step = ha[0] == 0x11 ? 3 : 16;
                uint32_t n = std::min(Half(ha + 6), Half(hb + 6));
                if (!pa.Inside(atA, n) || !pb.Inside(atB, n))
                    n = 0;
                bool equal = false;
                for (long s = 0; s < gap && uint64_t(s) * step < n && !equal; ++s) {
                    const uint32_t shift = static_cast<uint32_t>(s) * step, rest = n - shift;
                    equal = std::memcmp(pa.record + atA + shift, pb.record + atB, rest) == 0;
                    if (!equal && s > 0)
                        equal = std::memcmp(pb.record + atB + shift, pa.record + atA, rest) == 0;
                }
                if (!equal && n > 0) {
                    std::printf("Error: Some diffs are detected in audio contents CH=%d FRM=%d\n", static_cast<int>(k),
                                static_cast<int>(i));
                    ++errors;
                }
            }
            if (ha)
                atA += (Half(ha + 6) + 511) & ~511u;
            if (hb)
                atB += (Half(hb + 6) + 511) & ~511u;
        }
    }
    std::fclose(ref);
    std::fclose(gen);
    const int result = status != 0 ? status : errors;
    if (result != 0)
        SaveEvidence(argv[2]);
    Score("__diff__/_diff_aum.log", result);
    return result;
}

int CCommandIf::cmd_rep_aud(int argc, char** argv)
{
    static const std::vector<OptionSpec> options = {
        {"-frm", "replace frame num     (*0=all frame)"},
        {"-type", "value type            (*0=replace with increment value)"},
    };
    if (AsksHelp(argc, argv) || argc < 2) {
        PrintOptionUsage("%s [reference_file] ", argv[0], options);
        return 1;
    }
    long frames = 0, type = 0;
    const char* bad = ParseOptions(argc, argv, 2, options,
                                   [&](int k, const char* v) { (k == 0 ? frames : type) = ReadAnyBase(v); });
    if (bad) {
        std::fprintf(stderr, "Invalid Option %s\n", bad);
        PrintOptionUsage("%s [reference_file] ", argv[0], options);
        return 1;
    }
    FILE* in = std::fopen(argv[1], "rb");
    FILE* out = std::fopen((std::string(argv[1]) + ".dmy").c_str(), "wb");
    if (!in || !out) {
        std::fprintf(stderr, "Can't open \"%s\"\n", argv[1]);
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        return 2;
    }
    std::vector<uint8_t> record(0x20000);
    int result = 0, written = 0;
    for (;;) {
        if (frames > 0 && written >= frames)
            break;
        const int r = ReadAumRecord(in, record.data());
        if (r == 16 && written > 0) {
            std::printf("dmy audio created (%d)\n", written);
            break;
        }
        if (r != 0) {
            std::printf("Error: %s has not suffienct data %d\n", argv[1], written);
            result = r;
            break;
        }
        const AumParts p = PartsOf(record.data());
        uint32_t at = p.blockData;
        for (uint32_t k = 0; k < p.blocks && p.Inside(p.audioStart + 8 * k, 8); ++k) {
            const uint32_t n = Half(record.data() + p.audioStart + 8 * k + 6);
            for (uint32_t j = 0; j < n && p.Inside(at + j, 1); ++j)
                record[at + j] = static_cast<uint8_t>(j);
            at += (n + 511) & ~511u;
        }
        std::fwrite(record.data(), 1, p.length, out);
        ++written;
    }
    std::fclose(in);
    std::fclose(out);
    return result;
}
