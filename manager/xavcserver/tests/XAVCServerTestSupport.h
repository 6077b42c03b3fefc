// Fixture for tests against a simulated server on a loopback address and
// a free port, with short waits and every log line collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "ProtocolSettings.h"
#include "ServerLoginSettings.h"
#include "SimControlServer.h"
#include "XAVCServerLog.h"

struct LoggedLine {
    int severity;
    std::string tag;
    std::string message;
};

class SimServerTest : public ::testing::Test {
protected:
    static constexpr const char* kAddress = "127.0.0.2";

    void SetUp() override {
        ASSERT_TRUE(sim.Start(kAddress, 0));
        XAVCServer::ProtocolSettings s;
        s.controlPort = sim.Port();
        s.readTimeoutMs = 400;
        s.longReadTimeoutMs = 400;
        s.connectTimeoutMs = 2000;
        s.writeTimeoutMs = 2000;
        s.replyDeadlineMs = 5000;
        s.pollLimitMs = 300;
        XAVCServer::SetProtocolSettings(s);
        XAVCServer::SetLogObserver([this](int severity, const std::string& tag, const std::string& message) {
            std::lock_guard<std::mutex> g(logLock);
            if (std::getenv("XAVC_TEST_LOG")) std::fprintf(stderr, "%d <%s> %s\n", severity, tag.c_str(), message.c_str());
            logs.push_back({severity, tag, message});
        });
    }

    void TearDown() override {
        XAVCServer::SetLogObserver({});
        sim.Stop();
        XAVCServer::SetProtocolSettings(XAVCServer::ProtocolSettings());
        XAVCServer::ServerLoginSettings::ResetDefaults();
    }

    void Tune(void (*change)(XAVCServer::ProtocolSettings&)) {
        XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
        change(s);
        XAVCServer::SetProtocolSettings(s);
    }

    bool Logged(int severity, const std::string& tag, const std::string& message) {
        std::lock_guard<std::mutex> g(logLock);
        for (const auto& l : logs)
            if (l.severity == severity && l.tag == tag && l.message == message) return true;
        return false;
    }

    bool AnyLogContains(const std::string& text) {
        std::lock_guard<std::mutex> g(logLock);
        for (const auto& l : logs)
            if (l.message.find(text) != std::string::npos || l.tag.find(text) != std::string::npos) return true;
        return false;
    }

    // Control lines the server received after the login exchanges.
    std::vector<std::string> CommandLines() {
        std::vector<std::string> out;
        for (const auto& line : sim.Model()->ReceivedLines()) {
            if (line.rfind("USER ", 0) == 0 || line.rfind("PASS ", 0) == 0 || line == "TYPE I") continue;
            out.push_back(line);
        }
        return out;
    }

    SimControlServer sim;
    std::mutex logLock;
    std::vector<LoggedLine> logs;
};
