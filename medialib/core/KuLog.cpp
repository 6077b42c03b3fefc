#include "core/KuLog.h"

#include <atomic>
#include <mutex>
#include <string>

#include "core/KuTimeText.h"
#include "core/Utf8Text.h"
#include "fs/KuFileOperations.h"
#include "fs/KuFsResultCodes.h"

namespace {

std::atomic<int32_t> g_processMask{0};
std::mutex g_locationLock;
_KuString g_location;
int32_t g_locationLine = 0;

_KuString SourceName(const char16_t* sourcePath)
{
    const _KuString path = sourcePath ? sourcePath : u"";
    const std::size_t cut = path.find_last_of(u"/\\");
    return cut == _KuString::npos ? path : _KuString(path.substr(cut + 1));
}

// Cuts a UTF-8 text to at most limit bytes, at a character boundary.
void CutUtf8(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

} // namespace

std::shared_ptr<KuLog> KuLog::Instance()
{
    static const std::shared_ptr<KuLog> instance = std::make_shared<KuLog>();
    return instance;
}

KuLog::KuLog() : m_lock("KuLog") {}

KuLog::~KuLog()
{
    m_file.Close();
}

const char16_t* KuLog::LevelText(uint32_t level, bool continuation)
{
    const char16_t* text;
    switch (level) {
    case kKuLogAssert:
        text = u"ASRT ";
        break;
    case kKuLogError:
        text = u"ERR  ";
        break;
    case kKuLogWarning:
        text = u"WARN ";
        break;
    case kKuLogInfo:
        text = u"INFO ";
        break;
    case kKuLogDebug:
        text = u"DBG  ";
        break;
    default:
        return u"???? ";
    }
    return continuation ? u"     " : text;
}

int32_t KuLog::OpenFile()
{
    KuFileOpenInfo info;
    info.path = m_path.c_str();
    info.textMode = true;
    const int32_t opened = m_file.Open(info);
    if (opened == 0) {
        // An existing file is opened for update at its start; new lines go
        // after the old ones.
        m_file.Seek(2, 0);
    }
    return opened;
}

int32_t KuLog::SetFile(const _KuString& path, uint32_t mask, int32_t sizeLimit)
{
    KuCriticalSectionLock hold(m_lock);
    m_mask = mask;
    if (path.empty()) {
        m_open = true;
        return 0;
    }
    if (m_open && path == m_path)
        return 0;
    m_file.Close();
    m_sizeLimit = sizeLimit;
    m_path = path;
    m_previousPath = path + u".previous";
    m_open = OpenFile() == 0;
    return m_open ? 0 : KU_E_FS_OPEN_OUTPUT;
}

void KuLog::Close()
{
    KuCriticalSectionLock hold(m_lock);
    m_open = false;
    m_closed = true;
    m_file.Close();
}

uint32_t KuLog::Write(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const uint32_t result = WriteV(flags, sourcePath, sourceLine, format, args);
    va_end(args);
    return result;
}

uint32_t KuLog::WriteV(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const char16_t* format,
                       va_list args)
{
    if (!m_enabled)
        return kKuLogWritten;
    KuCriticalSectionLock hold(m_lock);
    // A line that does not pass costs no formatting.
    if (!m_open || (flags & m_mask & 0xFFF) == 0)
        return WriteMessage(flags, sourcePath, sourceLine, _KuString());
    _KuString message;
    if (format)
        message.FormatV(format, args);
    return WriteMessage(flags, sourcePath, sourceLine, message);
}

uint32_t KuLog::WriteText(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine, const _KuString& message)
{
    if (!m_enabled)
        return kKuLogWritten;
    KuCriticalSectionLock hold(m_lock);
    return WriteMessage(flags, sourcePath, sourceLine, message);
}

uint32_t KuLog::WriteMessage(uint32_t flags, const char16_t* sourcePath, int32_t sourceLine,
                             const _KuString& message)
{
    if (!m_open)
        return m_closed ? kKuLogClosed : kKuLogNeverOpened;
    if ((flags & m_mask & 0xFFF) == 0)
        return kKuLogWritten;
    uint32_t result = kKuLogWritten;
    if (m_sizeLimit >= 1 && m_file.IsOpen()) {
        m_file.Seek(2, 0);
        if (m_file.Tell() >= m_sizeLimit) {
            // One older generation is kept; the current file starts anew.
            m_file.Close();
            KuDeleteFile(m_previousPath);
            KuRenameFile(m_path, m_previousPath, false);
            if (OpenFile() != 0) {
                m_open = false;
                result = kKuLogReopenFailed;
            }
        }
    }
    const bool raw = (flags & kKuLogRaw) != 0;
    _KuString line;
    if ((m_mask & kKuLogShowLevel) && !raw)
        line += LevelText(flags & 0xFFF, (flags & kKuLogContinuation) != 0);
    if ((m_mask & kKuLogShowTime) && !raw)
        line += LocalTimeText(u"%Y-%m-%d %H:%M:%S ");
    if ((m_mask & kKuLogShowSource) && !raw) {
        _KuString source;
        source.Format(u"%30ls(%4d): ", SourceName(sourcePath).c_str(), sourceLine);
        line += source;
    }
    line += message;
    if (HasObservers())
        Notify(shared_from_this(), line);
    if (m_file.IsOpen()) {
        std::string bytes = ToUtf8(line);
        // A line longer than the size limit is cut to it, so one line can
        // never make a file larger than twice the limit.
        if (m_sizeLimit >= 1)
            CutUtf8(bytes, static_cast<std::size_t>(m_sizeLimit));
        bytes += '\n';
        m_file.WriteNarrowText(bytes.c_str());
        m_file.Flush();
    }
    return result;
}

int32_t KuLogOpen(const _KuString& path, int32_t mask, int32_t sizeLimit)
{
    int32_t newMask = mask != 0 ? mask : g_processMask.load();
    if (newMask == 0)
        newMask = 4095;
    if (KuLog::Instance()->SetFile(path, static_cast<uint32_t>(newMask), sizeLimit) != 0) {
        g_processMask = 0;
        return 0;
    }
    g_processMask = newMask;
    return newMask;
}

void KuLogSetLocation(const char16_t* sourcePath, int32_t sourceLine)
{
    std::lock_guard<std::mutex> hold(g_locationLock);
    g_location = sourcePath ? sourcePath : u"";
    g_locationLine = sourceLine;
}

int32_t KuLogMask()
{
    return g_processMask.load();
}

void KuLogWriteLine(const _KuString& message)
{
    _KuString location;
    int32_t line;
    {
        std::lock_guard<std::mutex> hold(g_locationLock);
        location = g_location;
        line = g_locationLine;
    }
    KuLog::Instance()->WriteText(kKuLogInfo, location.c_str(), line, message);
}

void KuLogPrint(const char16_t* format, ...)
{
    if (g_processMask.load() == 0 || !format)
        return;
    va_list args;
    va_start(args, format);
    _KuString message;
    message.FormatV(format, args);
    va_end(args);
    KuLogWriteLine(message);
}

std::shared_ptr<boost::signals2::scoped_connection>
KuLogConnect(std::function<void(std::shared_ptr<KuLog>, _KuString)> observer)
{
    if (g_processMask.load() == 0)
        return nullptr;
    return KuLog::Instance()->Connect(std::move(observer), 0);
}
