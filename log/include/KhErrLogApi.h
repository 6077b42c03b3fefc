// KhErrLogApi: the process-wide log tracer.
//
// One CKhErrLogApi object writes one named log under a log root:
//   <root>/<NAME IN UPPER CASE>/<YYYYMMDD>/<Name><nnnn>.log
// Callers hand it lines or byte blocks; a writer thread of its own moves them
// to the file. The free functions below write through g_pKhErrLogApi and do
// nothing while it is null.
#pragma once

#include <string>

#define KHERRLOGAPI_EXPORT __attribute__((visibility("default")))
#define KHERRLOGAPI_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

class KHERRLOGAPI_EXPORT CKhErrLogApi
{
public:
    // logRoot: null or empty means "<current directory>/Log"; logName: null or
    // empty means "HWERRLOG"; daysToKeep of 0 or less means 30.
    CKhErrLogApi(const char* logRoot, const char* logName, int daysToKeep);
    // The writer thread, buffers and file belong to one object only.
    CKhErrLogApi(const CKhErrLogApi&) = delete;
    CKhErrLogApi& operator=(const CKhErrLogApi&) = delete;
    virtual ~CKhErrLogApi();

    // One stamped line "YYMMDD-HHMMSS.mmm [nn] text\r\n" when level <= current level.
    void put(int level, const char* text);
    // Formats by the wvsprintfA rules (at most 1023 characters) and calls put.
    void putf(int level, const char* format, ...) KHERRLOGAPI_PRINTF(3, 4);
    // Formats the same way and appends the text without stamp and level.
    void putf_nh(const char* format, ...) KHERRLOGAPI_PRINTF(2, 3);
    // A stamped header line, the raw block and "\r\n".
    void writefile(const char* data, int size);
    // The raw block alone.
    void writefile_nh(const unsigned char* data, int size);
    // A stamped header and a hexadecimal dump, 16 bytes a line.
    void dump_binary(const char* label, const unsigned char* data, int size);

    void setlogLevel(int level);   // negative values are ignored
    int getlogLevel();
    void setlogMaxDay(int days);   // 0 or less is ignored
    // 0; -1 when construction failed; -2 once a block did not fit the buffer.
    int geterror();

protected:
    static unsigned ThreadProxy(void* object);
    void ThreadWork();
    int flushlogbuff(int checkRotation);
    void logfilebackup(int reopen);
    int logwrite(const char* data, int size);
    int makelogfile();
    int get_lastlogindex();
    void rm_oldlog();
    void rm_directory(const char* path);
    int _createDirectory(const char* path);
    int _readRegistoryFilePath(char* path);
    int _readRegistoryLoglevel(const char* logName, int* level);

    // For derived classes (and tests): state that is otherwise internal.
    std::string logRoot() const;
    std::string logFolder() const;
    std::string currentDay() const;
    void setCurrentDay(const char* yyyymmdd);
    std::string dayFolder() const;
    std::string logFilePath() const;
    int nextLogIndex() const;
    unsigned startTick() const;
    void setStartTick(unsigned tick);
    int logMaxDay() const;
    // How long the destructor waits for the writer thread (10000 ms).
    void setTerminateWait(unsigned milliseconds);
    // How long the writer thread sleeps between drains (1000 ms).
    void setWakeInterval(unsigned milliseconds);
    // Age after which a file is followed by the next one (12 hours).
    void setMaxFileAge(unsigned milliseconds);

private:
    struct Private;
    Private* m_d;
};

// The process-wide log object; the library never sets or clears it.
KHERRLOGAPI_EXPORT extern CKhErrLogApi* g_pKhErrLogApi;

// wvsprintfA rules (no floating point, at most 1023 characters); level 0 always,
// levels 1 to 5 only when the current level reaches them.
KHERRLOGAPI_EXPORT void idbg_api(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void idbg_api1(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void idbg_api2(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void idbg_api3(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void idbg_api4(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void idbg_api5(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);

// Full C library formatting (floating point included) into 4096 bytes.
KHERRLOGAPI_EXPORT void _idbg_api(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void _idbg_api1(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void _idbg_api2(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void _idbg_api3(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void _idbg_api4(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);
KHERRLOGAPI_EXPORT void _idbg_api5(const char* format, ...) KHERRLOGAPI_PRINTF(1, 2);

// Wide text, formatted into 4096 wide characters and written as UTF-8.
KHERRLOGAPI_EXPORT void _tidbg_api(const wchar_t* format, ...);
KHERRLOGAPI_EXPORT void _tidbg_api1(const wchar_t* format, ...);
KHERRLOGAPI_EXPORT void _tidbg_api2(const wchar_t* format, ...);
KHERRLOGAPI_EXPORT void _tidbg_api3(const wchar_t* format, ...);
KHERRLOGAPI_EXPORT void _tidbg_api4(const wchar_t* format, ...);
KHERRLOGAPI_EXPORT void _tidbg_api5(const wchar_t* format, ...);

// The current level of g_pKhErrLogApi; 0 when it is null.
KHERRLOGAPI_EXPORT int get_LogLevel();
