// The free trace functions: format on the caller's stack, hand the text to
// the process-wide log object.
#include <KhErrLogApi.h>

#include <platform/CodePage.h>
#include <platform/Wsprintf.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

CKhErrLogApi* g_pKhErrLogApi = nullptr;

namespace {

constexpr int kFormatSize = 4096;

// The global log object when a message of this level would be written; the
// numbered functions skip formatting otherwise.
CKhErrLogApi* traceTarget(int level, const void* format)
{
    CKhErrLogApi* const log = g_pKhErrLogApi;
    if (!log || !format)
        return nullptr;
    if (level > 0 && log->getlogLevel() < level)
        return nullptr;
    return log;
}

// Windows formatting rules: at most 1023 characters, no floating point.
void traceWindowsRules(int level, const char* format, va_list ap)
{
    CKhErrLogApi* const log = traceTarget(level, format);
    if (!log)
        return;
    char text[kFormatSize];
    platform::wvsprintfA(text, format, ap);
    log->put(level, text);
}

// C library formatting into 4096 bytes; a longer text is cut here and then
// dropped by put, which takes no text above 4016 bytes.
void traceRuntimeRules(int level, const char* format, va_list ap)
{
    CKhErrLogApi* const log = traceTarget(level, format);
    if (!log)
        return;
    char text[kFormatSize];
    if (std::vsnprintf(text, sizeof(text), format, ap) < 0)
        return;
    log->put(level, text);
}

// Wide formatting into 4096 wide characters, then UTF-8. A text that does not
// fit or cannot be formatted is not written.
void traceWide(int level, const wchar_t* format, va_list ap)
{
    CKhErrLogApi* const log = traceTarget(level, format);
    if (!log)
        return;
    wchar_t wide[kFormatSize];
    const int n = std::vswprintf(wide, kFormatSize, format, ap);
    if (n < 0)
        return;
    const std::string narrow = platform::wideToNarrow(std::wstring_view(wide, size_t(n)));
    if (narrow.size() >= size_t(kFormatSize))
        return;
    log->put(level, narrow.c_str());
}

} // namespace

#define KH_TRACE_FUNCTION(name, impl, charType, level) \
    void name(const charType* format, ...)              \
    {                                                   \
        va_list ap;                                     \
        va_start(ap, format);                           \
        impl(level, format, ap);                        \
        va_end(ap);                                     \
    }

KH_TRACE_FUNCTION(idbg_api, traceWindowsRules, char, 0)
KH_TRACE_FUNCTION(idbg_api1, traceWindowsRules, char, 1)
KH_TRACE_FUNCTION(idbg_api2, traceWindowsRules, char, 2)
KH_TRACE_FUNCTION(idbg_api3, traceWindowsRules, char, 3)
KH_TRACE_FUNCTION(idbg_api4, traceWindowsRules, char, 4)
KH_TRACE_FUNCTION(idbg_api5, traceWindowsRules, char, 5)

KH_TRACE_FUNCTION(_idbg_api, traceRuntimeRules, char, 0)
KH_TRACE_FUNCTION(_idbg_api1, traceRuntimeRules, char, 1)
KH_TRACE_FUNCTION(_idbg_api2, traceRuntimeRules, char, 2)
KH_TRACE_FUNCTION(_idbg_api3, traceRuntimeRules, char, 3)
KH_TRACE_FUNCTION(_idbg_api4, traceRuntimeRules, char, 4)
KH_TRACE_FUNCTION(_idbg_api5, traceRuntimeRules, char, 5)

KH_TRACE_FUNCTION(_tidbg_api, traceWide, wchar_t, 0)
KH_TRACE_FUNCTION(_tidbg_api1, traceWide, wchar_t, 1)
KH_TRACE_FUNCTION(_tidbg_api2, traceWide, wchar_t, 2)
KH_TRACE_FUNCTION(_tidbg_api3, traceWide, wchar_t, 3)
KH_TRACE_FUNCTION(_tidbg_api4, traceWide, wchar_t, 4)
KH_TRACE_FUNCTION(_tidbg_api5, traceWide, wchar_t, 5)

int get_LogLevel()
{
    CKhErrLogApi* log = g_pKhErrLogApi;
    return log ? log->getlogLevel() : 0;
}
