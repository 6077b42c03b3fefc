#include "core/DataLogger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/Utf8Text.h"
#include "fs/KuApplicationFolder.h"
#include "fs/KuFileOperations.h"
#include "fs/KuPath.h"

namespace {

constexpr int32_t kMaxCandidates = 1000;

// Takes the file's lock when nobody else holds it; -1 when held elsewhere.
int TakeFile(const _KuString& path)
{
    const int fd = ::open(ToUtf8(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DataLogger::DataLogger(const _KuString& name) : m_name(name) {}

DataLogger::~DataLogger()
{
    if (m_started) {
        _KuString line;
        line.Format(u"*** End of %ls log ***", m_name.c_str());
        m_log.WriteText(kKuLogInfo, u"DataLogger.cpp", __LINE__, line);
        m_log.Close();
        m_started = false;
    }
    if (m_hold >= 0)
        ::close(m_hold);
}

void DataLogger::Start(const char16_t* subFolder, int32_t major, int32_t minor)
{
    if (m_started)
        return;
    _KuString fileName;
    fileName.Format(u"%ls.log", m_name.c_str());
    _KuString folder;
    // A folder that cannot be made leaves the logger started but silent.
    KuMakeUserFolderPath(folder, 1, subFolder, true, true, major, minor);
    KuAppendWithinMaxPath(m_path, folder.c_str(), fileName.c_str());
    // An existing file that nobody holds is replaced; one held by another
    // logger is left to it and the next name is tried.
    for (int32_t e = 1; e <= kMaxCandidates; ++e) {
        if (!KuFileExists(m_path))
            break;
        const int fd = TakeFile(m_path);
        if (fd >= 0) {
            ::close(fd);
            KuDeleteFile(m_path);
            break;
        }
        _KuString next;
        next.Format(u"%ls_%d.log", m_name.c_str(), e);
        KuAppendWithinMaxPath(m_path, folder.c_str(), next.c_str());
    }
    m_hold = TakeFile(m_path);
    m_log.SetFile(m_path, kMask, -1);
    m_log.SetEnabled(true);
    m_started = true;
    _KuString line;
    line.Format(u"*** Start of %ls log ***", m_name.c_str());
    m_log.WriteText(kKuLogInfo, u"DataLogger.cpp", __LINE__, line);
}

void DataLogger::Write(const _KuString& text)
{
    if (m_started)
        m_log.WriteText(kKuLogInfo, u"DataLogger.cpp", __LINE__, text);
}

DataLogger& GpuMemoryLog()
{
    static DataLogger log(u"gpu_mem");
    return log;
}
