// kufileio-info: prints the GUID catalogue self-check, the DNxHD and XAVC
// Intra presets with their GUID names, and, given a video format, the
// preset that a render class would choose for it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "constants/PixelTypes.h"
#include "constants/RenderPresets.h"
#include "core/GuidCatalog.h"
#include "core/GuidNames.h"
#include "core/GuidText.h"
#include "core/Utf8Text.h"

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: kufileio-info\n"
                 "       kufileio-info WIDTHxHEIGHT RATE SCAN PIXELTYPE BITRATE [ASPECT] [--loose]\n"
                 "  RATE       frames per second as NUM/DEN (30000/1001) or a number (25, 29.97, 59.94)\n"
                 "  SCAN       p (progressive), i (upper field first) or l (lower field first)\n"
                 "  PIXELTYPE  a name (v210, YUYV, YVU10, I420, ...) or a code (0x1002)\n"
                 "  BITRATE    bits per second\n"
                 "  ASPECT     pixel aspect ratio, 1.0 when left out\n"
                 "  --loose    accept a row of the same raster when no row fits exactly\n");
}

std::string describe(const KuVideoStreamDesc& d)
{
    char text[160];
    std::snprintf(text, sizeof text, "%dx%d %d/%d %s %s(0x%x) %lld bit/s aspect %.7g", d.width, d.height,
                  d.frameRateNumerator, d.frameRateDenominator, d.interlaceType == 0 ? "p" : "i",
                  PixelTypeName(d.pixelType).c_str(), unsigned(d.pixelType), static_cast<long long>(d.bitRate),
                  d.pixelAspectRatio);
    return text;
}

void printTable(const char* title, const RenderPresetTable& table)
{
    std::printf("%s: %zu presets\n", title, table.rows.size());
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const RenderPresetEntry& row = table.rows[i];
        std::printf("  %2zu %-34s %-48s %s %s\n", i + 1, ToUtf8(row.displayName).c_str(), describe(row.video).c_str(),
                    GuidToStringNarrow(row.presetId).c_str(), ToUtf8(GuidToName(row.presetId)).c_str());
    }
}

int catalogueSelfCheck()
{
    std::vector<_KuString> repeated;
    FindDuplicateGuidNames(repeated);
    std::printf("GUID catalogue: %d records, %zu repeated GUIDs:", kGuidCatalogSize, repeated.size());
    for (const _KuString& name : repeated)
        std::printf(" %s", ToUtf8(name).c_str());
    // The catalogue holds exactly three known repeats.
    const bool ok = repeated.size() == 3 && repeated[0] == u"IID_IKuClassFactory" &&
                    repeated[1] == u"CLSID_IPEStreamingRenderClass" && repeated[2] == u"CLSID_IPENonStreamingRenderClass";
    std::printf("\nself-check: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}

bool parseInt64(const char* text, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

bool parseRate(const std::string& text, int32_t& num, int32_t& den)
{
    const std::size_t slash = text.find('/');
    long long n = 0, d = 0;
    if (slash != std::string::npos) {
        if (!parseInt64(text.substr(0, slash).c_str(), n) || !parseInt64(text.substr(slash + 1).c_str(), d) || n <= 0 ||
            d <= 0 || n > 1000000 || d > 1000000)
            return false;
        num = static_cast<int32_t>(n);
        den = static_cast<int32_t>(d);
        return true;
    }
    struct Named
    {
        const char* text;
        int32_t num, den;
    };
    static const Named kRates[] = {{"23.976", 24000, 1001}, {"23.98", 24000, 1001}, {"29.97", 30000, 1001},
                                   {"59.94", 60000, 1001}};
    for (const Named& r : kRates) {
        if (text == r.text) {
            num = r.num;
            den = r.den;
            return true;
        }
    }
    if (!parseInt64(text.c_str(), n) || n <= 0 || n > 1000)
        return false;
    num = static_cast<int32_t>(n);
    den = 1;
    return true;
}

int chooseRow(int argc, char** argv)
{
    bool loose = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--loose") == 0)
            loose = true;
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 5 || args.size() > 6) {
        usage();
        return 2;
    }
    KuVideoStreamDesc d;
    d.pixelAspectRatio = 1.0;
    int w = 0, h = 0;
    char extra = 0;
    if (std::sscanf(args[0].c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w <= 0 || h <= 0 || w > 65536 || h > 65536) {
        std::fprintf(stderr, "kufileio-info: bad frame size '%s' (expected WIDTHxHEIGHT)\n", args[0].c_str());
        return 2;
    }
    d.width = w;
    d.height = h;
    if (!parseRate(args[1], d.frameRateNumerator, d.frameRateDenominator)) {
        std::fprintf(stderr, "kufileio-info: bad frame rate '%s'\n", args[1].c_str());
        return 2;
    }
    if (args[2] == "p")
        d.interlaceType = 0;
    else if (args[2] == "i")
        d.interlaceType = 1;
    else if (args[2] == "l")
        d.interlaceType = 2;
    else {
        std::fprintf(stderr, "kufileio-info: bad scan '%s' (p, i or l)\n", args[2].c_str());
        return 2;
    }
    long long code = 0;
    d.pixelType = PixelTypeFromName(args[3]);
    if (d.pixelType == 0 && args[3] != "UNKNWN") {
        if (!parseInt64(args[3].c_str(), code) || PixelTypeName(static_cast<int32_t>(code)).empty()) {
            std::fprintf(stderr, "kufileio-info: unknown pixel type '%s'\n", args[3].c_str());
            return 2;
        }
        d.pixelType = static_cast<int32_t>(code);
    }
    long long bitRate = 0;
    if (!parseInt64(args[4].c_str(), bitRate) || bitRate < 0) {
        std::fprintf(stderr, "kufileio-info: bad bit rate '%s'\n", args[4].c_str());
        return 2;
    }
    d.bitRate = bitRate;
    if (args.size() == 6) {
        char* end = nullptr;
        d.pixelAspectRatio = std::strtod(args[5].c_str(), &end);
        if (end == args[5].c_str() || *end != '\0' || !(d.pixelAspectRatio > 0.0)) {
            std::fprintf(stderr, "kufileio-info: bad aspect ratio '%s'\n", args[5].c_str());
            return 2;
        }
    }

    std::printf("format: %s%s\n", describe(d).c_str(), loose ? " (loose)" : "");
    bool any = false;
    const struct
    {
        const char* title;
        const RenderPresetTable& table;
    } tables[] = {{"DNxHD", DnxhdRenderPresets()}, {"XAVC Intra", XavcIntraRenderPresets()}};
    for (const auto& t : tables) {
        RenderPresetEntryEx row;
        PresetMatchKind kind = PresetMatchKind::None;
        const HRESULT hr = MatchRenderPreset(t.table, d, loose ? 1 : 0, row, kind);
        if (hr != 0) {
            std::printf("%s: no preset (0x%08X)\n", t.title, unsigned(hr));
            continue;
        }
        any = true;
        std::printf("%s: %s match: %s, %s, %s\n", t.title, kind == PresetMatchKind::Exact ? "exact" : "loose",
                    ToUtf8(row.displayName).c_str(), describe(row.video).c_str(),
                    ToUtf8(GuidToName(row.presetId)).c_str());
    }
    return any ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage();
        return 0;
    }
    if (argc > 1)
        return chooseRow(argc, argv);
    const int result = catalogueSelfCheck();
    printTable("DNxHD", DnxhdRenderPresets());
    printTable("XAVC Intra", XavcIntraRenderPresets());
    return result;
}
