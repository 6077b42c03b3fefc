#include "mxf/CZtLumriMXFFileZarkit.h"

#include <algorithm>
#include <atomic>

#include "fs/FileSystem.h"
#include "mxf/CMXFFileParserZarkit.h"

namespace {

std::atomic<uint32_t> g_pollMilliseconds{4000};
std::atomic<uint32_t> g_quietLimitMilliseconds{60000};

// Volumes of the optical archive are read front to back only.
constexpr int kArchiveVolumeKind = 19;

} // namespace

void CZtLumriMXFFileZarkit::SetPollMilliseconds(uint32_t milliseconds) { g_pollMilliseconds = milliseconds; }

void CZtLumriMXFFileZarkit::SetQuietLimitMilliseconds(uint32_t milliseconds)
{
    g_quietLimitMilliseconds = milliseconds;
}

CZtLumriMXFFileZarkit::CZtLumriMXFFileZarkit(std::shared_ptr<CIpeByteStream> stream) : CMediaFile(std::move(stream))
{
}

CZtLumriMXFFileZarkit::~CZtLumriMXFFileZarkit() = default;

CMediaFile* CZtLumriMXFFileZarkit::NewParserForReread(const std::shared_ptr<CIpeByteStream>& stream) const
{
    return IsMxfStream(stream) ? new CZtLumriMXFFileZarkit(stream) : nullptr;
}

int CZtLumriMXFFileZarkit::Parse()
{
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    const int result = GetFileSystemKind() == kArchiveVolumeKind ? parser->ParseSequential(this)
                                                                 : parser->ParseRandom(this);
    parser->ReleaseReader();
    return result;
}

int CZtLumriMXFFileZarkit::ThreadParse()
{
    auto parser = std::make_shared<CMXFFileParserZarkit>();
    // The parser and its reader hold each other: the cycle is cut on every
    // way out, an exception of the continuation included.
    struct ReaderRelease
    {
        ~ReaderRelease() { parser->ReleaseReader(); }
        CMXFFileParserZarkit* parser;
    } release{parser.get()};
    int64_t lastSize = GetStreamSize();
    const int result = parser->ParseIncremental(this);
    m_parseDone.Set();
    if (result == 0)
    {
        uint32_t quiet = 0;
        while (parser->IsOpenFile() && parser->IsCountFromIndex() && quiet < g_quietLimitMilliseconds)
        {
            const uint32_t poll = g_pollMilliseconds;
            if (m_stop.Wait(poll))
                break;
            const int64_t before = parser->GetEditUnitCount();
            const int64_t size = GetStreamSize();
            if (size != lastSize)
            {
                lastSize = size;
                parser->ContinueParse(this);
            }
            quiet = parser->GetEditUnitCount() == before ? quiet + std::max<uint32_t>(poll, 1) : 0;
        }
    }
    return result;
}
