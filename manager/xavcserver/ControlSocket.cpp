#include "ControlSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <vector>

#include "ProtocolSettings.h"
#include "ReplyReader.h"
#include "ServerLoginSettings.h"
#include "XAVCServerLog.h"

namespace XAVCServer {

namespace {

using Clock = std::chrono::steady_clock;

// A server line as it goes into the log: without its line end, and with
// any other CR or LF blanked so that it cannot fake a log line.
std::string LogText(const std::string& line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

bool IsRefusal(const std::string& line) {
    return !line.empty() && (line[0] == '4' || line[0] == '5');
}

bool BeginsWith(const std::string& line, const std::string& prefix) {
    return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

// "^(\d{3}) .*\r\n" over the whole line: code, blank, no CR or LF inside.
bool ReplyCode(const std::string& line, int32_t& code) {
    const std::size_t n = line.size();
    if (n < 6) return false;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    if (line[3] != ' ' || line[n - 2] != '\r' || line[n - 1] != '\n') return false;
    for (std::size_t i = 4; i + 2 < n; ++i)
        if (line[i] == '\r' || line[i] == '\n') return false;
    code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    return true;
}

std::string Tag(const char* op) { return std::string("ControlSocket::") + op; }

// A command argument that already ends in CR LF.
bool ArgumentWithEnd(const std::string& argument) {
    return argument.size() >= 2 && argument.compare(argument.size() - 2, 2, "\r\n") == 0;
}

} // namespace

int32_t ControlSocket::WriteCommand(const std::string& line) {
    const bool ended = ArgumentWithEnd(line);
    const std::string body = ended ? line.substr(0, line.size() - 2) : line;
    if (!ended || !IsSafeLineText(body, std::size_t(kMaxCommandLine - 2))) {
        Log(LogError, "ControlSocket::WriteCommand",
            "refused: command text with CR, LF or NUL, or too long");
        return -1;
    }
    return WriteLine(line.data(), int32_t(line.size()));
}

int32_t ControlSocket::Open(const std::string& host, uint8_t modelCode) {
    static const char* tag = "ControlSocket::Open";
    Log(LogInfo, tag, host + " Called");
    // A socket left from an earlier login goes first, with its unread bytes.
    if (m_socket != kInvalidSocket) BasicSocket::Close();
    DiscardUnread();
    m_hostAddress = host;
    m_modelCode = modelCode;

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(GetProtocolSettings().controlPort);
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        Log(LogError, tag, "invalid host address");
        return 2;
    }
    int err = 0;
    SocketHandle s = SocketHelper::CreateNonBlockingTcpSocket(err);
    if (s == kInvalidSocket) {
        if (err < 0)
            Log(LogError, tag, "ioctlsocket error");
        else
            Log(LogError, tag, WithCode("create socket err", err));
        return 2;
    }
    if (!SocketHelper::ConnectSocket(s, addr)) {
        SocketHelper::CloseSocket(s);
        return 2;
    }
    AdoptSocket(s);

    auto fail = [&](const char* text, int32_t result, const char* failTag = "ControlSocket::Open") {
        Log(LogError, failTag, text);
        BasicSocket::Close();
        return result;
    };

    switch (WaitResponseCodeInt4(220, 421, 426, 450)) {
    case 1: break;
    case 2: return fail("421 session full", 1);
    case 3: return fail("426 time wait", 3, "ControlSokcet::Open");
    case 4: return fail("450 session full", 1);
    default: return fail("response error", 2);
    }

    const ServerLoginSettings login = ServerLoginSettings::ForModel(modelCode);
    // Login lines are formatted into 128 bytes; the settings keep texts within it.
    auto sendLogin = [&](const char* word, const std::string& value) {
        if (!IsSafeLineText(value, ServerLoginSettings::kMaxTextLength)) return false;
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%s %s\r\n", word, value.c_str());
        if (n <= 0 || n >= int(sizeof line)) return false;
        return SocketHelper::WriteNBSocket(m_socket, line, n) == n;
    };

    if (!sendLogin("USER", login.userName)) return fail("USER write error", 2);
    if (!WaitResponseCode("331 ")) return fail("331 response error", 2);
    if (!sendLogin("PASS", login.password)) return fail("PASS write error", 2);
    if (!WaitResponseCode("230 ")) return fail("230 response error", 2);
    static const char typeI[] = "TYPE I\r\n";
    if (SocketHelper::WriteNBSocket(m_socket, typeI, int32_t(sizeof typeI - 1)) != int32_t(sizeof typeI - 1))
        return fail("TYPE I write error", 2);
    if (!WaitResponseCode("200 ")) return fail("200 response error", 2);
    return 0;
}

bool ControlSocket::ReOpen() {
    Log(LogInfo, "ControlSocket::ReOpen", "Called");
    if (Open(m_hostAddress, 255) == 0) return true;
    Log(LogError, "ControlSocket::ReOpen", "open failed");
    return false;
}

SocketHandle ControlSocket::GetSocket() { return m_socket; }

bool ControlSocket::SimpleCommand(const char* op, const std::string& line, const std::string& expected,
                                  const char* failureText) {
    const std::string tag = Tag(op);
    Log(LogInfo, tag, "Called");
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return false;
    }
    if (!WaitResponseCode(expected)) {
        Log(LogError, tag, failureText);
        return false;
    }
    return true;
}

bool ControlSocket::CWD(const std::string& directory) {
    return SimpleCommand("CWD", "CWD " + directory + "\r\n", "250 ");
}

bool ControlSocket::DEL(const std::string& fileName) {
    return SimpleCommand("DEL", "DELE " + fileName + "\r\n", "250 ");
}

bool ControlSocket::StorageSTAT(const std::string& path, std::list<std::string>& lines) {
    Log(LogInfo, "ControlSocket::StorageSTAT", "Called");
    const int32_t longMs = GetProtocolSettings().longReadTimeoutMs;
    if (!SendSTATMs(path, "212", lines, longMs)) {
        Log(LogError, "ControlSocket::StorageSTAT", "stat error");
        return false;
    }
    return true;
}

bool ControlSocket::FileSTAT(const std::string& path, std::list<std::string>& lines) {
    Log(LogInfo, "ControlSocket::FileSTAT", "Called");
    if (!SendSTAT(path, "213", lines, -1)) {
        Log(LogError, "ControlSocket::FileSTAT", "stat error");
        return false;
    }
    return true;
}

bool ControlSocket::SendSTAT(const std::string& path, const std::string& code,
                             std::list<std::string>& lines, int32_t timeoutSec) {
    return SendSTATMs(path, code, lines, timeoutSec < 0 ? -1 : timeoutSec * 1000);
}

bool ControlSocket::SendSTATMs(const std::string& path, const std::string& code,
                               std::list<std::string>& lines, int32_t startTimeoutMs) {
    static const char* tag = "ControlSocket::SendSTAT";
    Log(LogInfo, tag, "Called");
    const std::string line = "STAT " + path + "\r\n";
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return false;
    }
    ReplyReader startReader(*this, startTimeoutMs);
    std::string reply;
    for (;;) {
        const int32_t r = startReader.Next(reply);
        if (r <= 0) {
            // Also when the server closed before the start line: no list came.
            Log(LogError, tag, "start line not found");
            return false;
        }
        if (IsRefusal(reply)) {
            Log(LogError, tag, "FTP Error Response");
            Log(LogError, tag, LogText(reply));
            return false;
        }
        if (BeginsWith(reply, code + "-")) break;
    }
    std::list<std::string> list;
    ReplyReader reader(*this, -1);
    for (;;) {
        const int32_t r = reader.Next(reply);
        if (r <= 0) {
            // The list never ended: an incomplete reply is no answer.
            Log(LogError, tag, "end line not found");
            return false;
        }
        if (IsRefusal(reply)) {
            Log(LogError, tag, "FTP Error Response");
            Log(LogError, tag, LogText(reply));
            return false;
        }
        if (BeginsWith(reply, code + " ")) break;
        list.push_back(reply);
    }
    lines = std::move(list);
    return true;
}

int32_t ControlSocket::SITEASTA(std::list<std::string>& lines) {
    static const char* tag = "ControlSocket::SITEASTA";
    Log(LogInfo, tag, "Called");
    static const std::string line = "SITE ASTA\r\n";
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return 2;
    }
    ReplyReader reader(*this, -1);
    std::string reply;
    for (;;) {
        if (reader.Next(reply, true) <= 0) {
            Log(LogError, tag, "recv size <=0, immature response");
            return 2;
        }
        if (BeginsWith(reply, "550 ")) {
            Log(LogError, tag, "File list updated during transfer");
            return 4;
        }
        if (IsRefusal(reply)) {
            Log(LogError, tag, "FTP Error Response");
            Log(LogError, tag, LogText(reply));
            return 2;
        }
        if (BeginsWith(reply, "213-")) break;
    }
    std::list<std::string> list;
    while (reader.Next(reply, true) > 0) {
        if (BeginsWith(reply, "550 ")) {
            Log(LogError, tag, "File list updated during transfer");
            return 4;
        }
        if (BeginsWith(reply, "213 ")) break;
        list.push_back(reply);
    }
    lines = std::move(list);
    return 0;
}

int32_t ControlSocket::StartTransfer4(const char* op, const std::string& line, int32_t* number) {
    const std::string tag = Tag(op);
    Log(LogInfo, tag, "Called");
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return 2;
    }
    switch (WaitResponseCodeInt4(150, 450, 550, 999, number)) {
    case 1: return 0;
    case 2: Log(LogError, tag, "450 session full"); return 1;
    case 3: Log(LogError, tag, "550 session full"); return 1;
    case 4: return 0;
    default: Log(LogError, tag, "response error"); return 2;
    }
}

int32_t ControlSocket::StartTransfer5(const char* op, const std::string& line, int32_t* number) {
    const std::string tag = Tag(op);
    Log(LogInfo, tag, "Called");
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return 2;
    }
    static const int32_t codes[] = {125, 150, 450, 426, 550};
    Log(LogInfo, "ControlSocket::WaitResponseCodeInt5", "Called");
    switch (WaitNumeric("Int5", codes, 5, 2, number, GetProtocolSettings().longReadTimeoutMs)) {
    case 1:
    case 2: return 0;
    case 3: Log(LogError, tag, "450 session full"); return 1;
    case 4: Log(LogError, tag, "426 time wait"); return 3;
    case 5: Log(LogError, tag, "550 session full"); return 1;
    default: Log(LogError, tag, "response error"); return 2;
    }
}

int32_t ControlSocket::STOR(const std::string& fileName, int32_t* number) {
    return StartTransfer4("STOR", "STOR " + fileName + "\r\n", number);
}

int32_t ControlSocket::SITESTPP(const std::string& argument, int32_t* number) {
    return StartTransfer4("SITESTPP", "SITE STPP " + argument + "\r\n", number);
}

int32_t ControlSocket::RETR(const std::string& fileName, int32_t* number) {
    return StartTransfer5("RETR", "RETR " + fileName + "\r\n", number);
}

int32_t ControlSocket::SITEREPP(const std::string& argument, int32_t* number) {
    return StartTransfer5("SITEREPP", "SITE REPP " + argument + "\r\n", number);
}

int32_t ControlSocket::SITEREPF(const std::string& argument, int32_t* number) {
    return StartTransfer5("SITEREPF", "SITE REPF " + argument, number);
}

bool ControlSocket::PORT(const std::string& address) {
    return SimpleCommand("PORT", "PORT " + address + "\r\n", "200 ", "200 response error");
}

bool ControlSocket::ABOR(int32_t dataSession) {
    const std::string line = dataSession == -1 ? std::string("ABOR\r\n")
                                               : "ABOR " + std::to_string(dataSession) + "\r\n";
    return SimpleCommand("ABOR", line, "226 ");
}

bool ControlSocket::SITESPIO(const std::string& argument) {
    return SimpleCommand("SITESPIO", "SITE SPIO " + argument, "200 ");
}

bool ControlSocket::SITEMDTC(const std::string& argument) {
    return SimpleCommand("SITEMDTC", "SITE MDTC " + argument, "200 ");
}

int32_t ControlSocket::SITESTTR(uint32_t fileId, const std::string& name) {
    static const char* tag = "ControlSocket::SITESTTR";
    Log(LogInfo, tag, "Called");
    const std::string line = "SITE STTR " + std::to_string(fileId) + " " + name + "\r\n";
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return 9;
    }
    int32_t number = 0;
    bool sawRefusal = false;
    if (WaitResponseCodeTracked("200 ", &number, sawRefusal)) return 0;
    Log(LogError, tag, "response error");
    // No reply at all is a failure too, not the success value; so is a
    // refusal whose last number happens to be the success value.
    return sawRefusal && number != 0 ? number : 9;
}

bool ControlSocket::SITECLTR(uint32_t fileId) {
    return SimpleCommand("SITECLTR", "SITE CLTR " + std::to_string(fileId) + "\r\n", "200 ");
}

bool ControlSocket::SITEPRTR(uint32_t fileId, int32_t& number) {
    static const char* tag = "ControlSocket::SITEPRTR";
    Log(LogInfo, tag, "Called");
    const std::string line = "SITE PRTR " + std::to_string(fileId) + "\r\n";
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return false;
    }
    if (WaitResponseCode("200 ", &number)) return true;
    Log(LogError, tag, "response error");
    return false;
}

bool ControlSocket::SITENXSP(const std::string& argument, int32_t& startFrame, int32_t& cutFrame) {
    static const char* tag = "ControlSocket::SITENXSP";
    Log(LogInfo, tag, "Called");
    const std::string line = "SITE NXSP " + argument;
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return false;
    }
    ReplyReader reader(*this, -1);
    std::string reply;
    for (;;) {
        if (reader.Next(reply) <= 0) {
            Log(LogError, "DataSocket::SITENXSP", "response error");
            return false;
        }
        if (BeginsWith(reply, "200 Command complete")) {
            std::vector<int32_t> values;
            for (std::size_t at = reply.find("0x"); at != std::string::npos; at = reply.find("0x", at + 1)) {
                if (at + 10 > reply.size()) break;
                bool plain = true;
                for (std::size_t i = at + 2; i < at + 10; ++i)
                    if (std::isspace(static_cast<unsigned char>(reply[i]))) plain = false;
                if (!plain) continue;
                uint32_t v = 0;
                std::size_t i = at + 2;
                for (; i < at + 10 && std::isxdigit(static_cast<unsigned char>(reply[i])); ++i)
                    v = v * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(reply[i]))
                                              ? reply[i] - '0'
                                              : (std::tolower(static_cast<unsigned char>(reply[i])) - 'a' + 10));
                if (i == at + 2) {
                    Log(LogError, tag, "invalid frame value");
                    return false;
                }
                values.push_back(int32_t(v));
                at += 9;
            }
            if (values.size() >= 2) {
                startFrame = values[0];
                cutFrame = values[1];
            }
            return true;
        }
        if (BeginsWith(reply, "200 Command incomplete")) {
            Log(LogInfo, tag, "Command incomplete");
            return false;
        }
        if (IsRefusal(reply)) {
            Log(LogError, tag, "unexpected response received");
            Log(LogError, tag, LogText(reply));
            return false;
        }
        Log(LogInfo, tag, LogText(reply));
    }
}

bool ControlSocket::SITEHelper(const std::string& argument, const std::string& word) {
    const std::string tag = "ControlSocket::SITE" + word;
    Log(LogInfo, tag, "Called");
    const std::string line = "SITE " + word + " " + argument;
    if (WriteCommand(line) < int32_t(line.size())) {
        Log(LogError, tag, "write error");
        return false;
    }
    const int32_t r = WaitResponseCode("125 ", "150 ");
    if (r == 1 || r == 2) return true;
    Log(LogError, tag, "125 response error");
    return false;
}

bool ControlSocket::SITEVFLB(const std::string& argument) { return SITEHelper(argument, "VFLB"); }
bool ControlSocket::SITECORP(const std::string& argument) { return SITEHelper(argument, "CORP"); }
bool ControlSocket::SITESIDL(const std::string& argument) { return SITEHelper(argument, "SIDL"); }
bool ControlSocket::SITESPCS(const std::string& argument) { return SITEHelper(argument, "SPCS"); }
bool ControlSocket::SITESPDL(const std::string& argument) { return SITEHelper(argument, "SPDL"); }
bool ControlSocket::SITECORT(const std::string& argument) { return SITEHelper(argument, "CORT"); }
bool ControlSocket::SITERETN(const std::string& argument) { return SITEHelper(argument, "RETN"); }
bool ControlSocket::SITEVLSP(const std::string& argument) { return SITEHelper(argument, "VLSP"); }
bool ControlSocket::SITEVLAO(const std::string& argument) { return SITEHelper(argument, "VLAO"); }
bool ControlSocket::SITEVLSV(const std::string& argument) { return SITEHelper(argument, "VLSV"); }

bool ControlSocket::WaitResponseCode(const std::string& expected, int32_t* number) {
    bool sawRefusal = false;
    return WaitResponseCodeTracked(expected, number, sawRefusal);
}

bool ControlSocket::WaitResponseCodeTracked(const std::string& expected, int32_t* number, bool& sawRefusal) {
    static const char* tag = "ControlSocket::WaitResponseCode";
    sawRefusal = false;
    Log(LogInfo, tag, "Wait for " + expected);
    ReplyReader reader(*this, -1);
    std::string line;
    for (;;) {
        if (reader.Next(line) <= 0) {
            Log(LogError, tag, "Response code " + expected + " Receive error");
            return false;
        }
        if (IsRefusal(line)) {
            Log(LogError, "ControlSocket::WaitResonseCode", "unexpected response received");
            Log(LogError, "ControlSocket::WaitResonseCode", LogText(line));
            if (number) *number = GetLastNumber(line);
            sawRefusal = true;
            return false;
        }
        if (BeginsWith(line, expected)) {
            if (number) *number = GetLastNumber(line);
            return true;
        }
        Log(LogInfo, tag, LogText(line));
    }
}

int32_t ControlSocket::WaitResponseCode(const std::string& first, const std::string& second) {
    static const char* tag = "ControlSocket::WaitResponseCode";
    Log(LogInfo, tag, "Wait for " + first + " or " + second);
    ReplyReader reader(*this, -1);
    std::string line;
    for (;;) {
        if (reader.Next(line) <= 0) {
            Log(LogError, tag, "Response code " + first + " " + second + " Receive error");
            return 0;
        }
        if (BeginsWith(line, first)) return 1;
        if (BeginsWith(line, second)) return 2;
        if (IsRefusal(line)) {
            Log(LogError, "ControlSocket::WaitResonseCode", "unexpected response received");
            Log(LogError, "ControlSocket::WaitResonseCode", LogText(line));
            return -1;
        }
        Log(LogInfo, tag, LogText(line));
    }
}

int32_t ControlSocket::WaitNumeric(const char* name, const int32_t* codes, int count, int numberPositions,
                                   int32_t* number, int32_t readTimeoutMs) {
    const std::string callTag = std::string("ControlSocket::WaitResponseCode") + name;
    const std::string matchTag = std::string("ControlSocket::WaitResonseCode") + name;
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? " " : "") + std::to_string(codes[i]);
    ReplyReader reader(*this, readTimeoutMs);
    std::string line;
    for (;;) {
        if (reader.Next(line) <= 0) {
            Log(LogError, callTag, "Response code " + list + " Receive error");
            return 0;
        }
        int32_t code = 0;
        if (!ReplyCode(line, code)) continue;
        for (int i = 0; i < count; ++i) {
            if (codes[i] != code) continue;
            if (number && i < numberPositions) *number = GetLastNumber(line);
            Log(LogInfo, matchTag, std::to_string(code) + " matched");
            return i + 1;
        }
        Log(LogError, matchTag, "unexpected response received");
        Log(LogError, matchTag, LogText(line));
        return -1;
    }
}

int32_t ControlSocket::WaitResponseCodeInt4(int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t* number) {
    const int32_t codes[] = {c1, c2, c3, c4};
    Log(LogInfo, "ControlSocket::WaitResponseCodeInt4", "Called");
    return WaitNumeric("Int4", codes, 4, 1, number, -1);
}

int32_t ControlSocket::WaitResponseCodeInt5(int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t c5,
                                            int32_t* number, int32_t timeoutSec) {
    const int32_t codes[] = {c1, c2, c3, c4, c5};
    Log(LogInfo, "ControlSocket::WaitResponseCodeInt5", "Called");
    return WaitNumeric("Int5", codes, 5, 2, number, timeoutSec < 0 ? -1 : timeoutSec * 1000);
}

int32_t ControlSocket::GetLastNumber(const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(line[end - 1]))) --end;
    if (end == 0) return -1;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
    int64_t v = 0;
    for (std::size_t i = begin; i < end; ++i) {
        v = v * 10 + (line[i] - '0');
        if (v > INT32_MAX) return -1;   // a number from the server that does not fit
    }
    return int32_t(v);
}

} // namespace XAVCServer
