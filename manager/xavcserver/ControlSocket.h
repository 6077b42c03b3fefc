// FTP-style control connection to a server: login, one operation per
// command line, and the reply waits that pair replies with commands.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "BasicSocket.h"

namespace XAVCServer {

class ControlSocket : public BasicSocket {
public:
    ControlSocket() = default;
    ~ControlSocket() override = default;

    // 0 logged in, 1 session full (421/450), 2 error, 3 time wait (426).
    // Closes a socket still open from an earlier login first.
    virtual int32_t Open(const std::string& host, uint8_t modelCode);
    // Open with the stored host and model code 255.
    virtual bool ReOpen();
    virtual SocketHandle GetSocket();

    virtual bool CWD(const std::string& directory);
    virtual bool DEL(const std::string& fileName);
    virtual bool StorageSTAT(const std::string& path, std::list<std::string>& lines);
    virtual bool FileSTAT(const std::string& path, std::list<std::string>& lines);
    // True only when the start line and the end line both arrived.
    virtual bool SendSTAT(const std::string& path, const std::string& code,
                          std::list<std::string>& lines, int32_t timeoutSec);
    // 0 list read, 2 error, 4 list changed during the transfer.
    virtual int32_t SITEASTA(std::list<std::string>& lines);
    // Transfer starts: 0 accepted, 1 session full, 2 error, 3 time wait.
    virtual int32_t STOR(const std::string& fileName, int32_t* number = nullptr);
    virtual int32_t RETR(const std::string& fileName, int32_t* number = nullptr);
    virtual int32_t SITESTPP(const std::string& argument, int32_t* number = nullptr);
    virtual int32_t SITEREPP(const std::string& argument, int32_t* number = nullptr);
    virtual bool PORT(const std::string& address);
    virtual bool ABOR(int32_t dataSession);
    // argument ends in CR LF
    virtual int32_t SITEREPF(const std::string& argument, int32_t* number = nullptr);
    virtual bool SITEVFLB(const std::string& argument);
    virtual bool SITECORP(const std::string& argument);
    virtual bool SITESIDL(const std::string& argument);
    virtual bool SITESPCS(const std::string& argument);
    virtual bool SITESPIO(const std::string& argument);
    // 0 accepted, 9 not written, otherwise the number of the refusing reply;
    // 2 when no reply came at all.
    virtual int32_t SITESTTR(uint32_t fileId, const std::string& name);
    virtual bool SITECLTR(uint32_t fileId);
    virtual bool SITEPRTR(uint32_t fileId, int32_t& number);
    virtual bool SITENXSP(const std::string& argument, int32_t& startFrame, int32_t& cutFrame);
    virtual bool SITESPDL(const std::string& argument);
    virtual bool SITECORT(const std::string& argument);
    virtual bool SITERETN(const std::string& argument);
    virtual bool SITEVLSP(const std::string& argument);
    virtual bool SITEMDTC(const std::string& argument);
    virtual bool SITEVLAO(const std::string& argument);
    virtual bool SITEVLSV(const std::string& argument);

    // Reply waits. A text wait skips lines that are neither the awaited reply
    // nor a refusal; a numeric wait refuses any code it does not list.
    virtual bool WaitResponseCode(const std::string& expected, int32_t* number = nullptr);
    // 1 or 2 for the text matched, -1 refusal, 0 no line.
    virtual int32_t WaitResponseCode(const std::string& first, const std::string& second);
    // 1..4 position of the code, -1 other code, 0 no line.
    virtual int32_t WaitResponseCodeInt4(int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                         int32_t* number = nullptr);
    virtual int32_t WaitResponseCodeInt5(int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                         int32_t c5, int32_t* number, int32_t timeoutSec);
    // "SITE " + word + " " + argument (ending in CR LF); waits for 125 or 150.
    virtual bool SITEHelper(const std::string& argument, const std::string& word);
    // Last run of decimal digits in a line; -1 when none or when it does not
    // fit a signed 32-bit number.
    virtual int32_t GetLastNumber(const std::string& line);

    // Writes a whole command line after checking it; -1 refuses an unsafe line
    // (CR, LF or NUL before its final CR LF, or longer than a command line).
    int32_t WriteCommand(const std::string& line);

private:
    uint8_t m_modelCode = 255;
    bool WaitResponseCodeTracked(const std::string& expected, int32_t* number, bool& sawRefusal);
    int32_t WaitNumeric(const char* name, const int32_t* codes, int count, int numberPositions,
                        int32_t* number, int32_t readTimeoutMs);
    bool SendSTATMs(const std::string& path, const std::string& code,
                    std::list<std::string>& lines, int32_t startTimeoutMs);
    int32_t StartTransfer4(const char* tag, const std::string& line, int32_t* number);
    int32_t StartTransfer5(const char* tag, const std::string& line, int32_t* number);
    bool SimpleCommand(const char* tag, const std::string& line, const std::string& expected,
                       const char* failureText = "response error");
};

} // namespace XAVCServer
