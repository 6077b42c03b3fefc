#pragma once
// A production server on loopback that plays scripted bytes, for the fuzz
// targets of the server connections: each connection it accepts gets the
// next script of its kind (control connections on one port, passive data
// connections on another) written whole, and then the end of its stream, so
// that the manager's reads never wait for more. What the manager sends is
// left unread.
//
//   ScriptedServer peer;            // once
//   peer.play({login + reply}, {}); // per input
//   ... the manager's calls ...
//   peer.finish();                  // every connection of the input closed

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kuvo_fuzz {

class ScriptedServer {
public:
    // Greeting and the answers to USER, PASS and TYPE I.
    static const char kLogin[];
    static const char kTransferComplete[];

    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Listens on 127.0.0.1 (free ports); false when it cannot.
    bool start();
    uint16_t controlPort() const { return m_controlPort; }
    // "227 Entering Passive Mode (127,0,0,1,p1,p2)" for the data port.
    std::string passiveReply() const;

    // Serves the next connections with these scripts, in accept order.
    void play(std::vector<std::string> control, std::vector<std::string> data);
    // Closes every connection of the input and drops those not accepted yet.
    void finish();

    // The process's one scripted server, started at the first call; the
    // server connections' settings point at it, with short waits.
    static ScriptedServer& shared();
    // "200 " and the bytes as hexadecimal pairs: a SITE DISK reply.
    static std::string hexReply(const uint8_t* data, std::size_t size);

private:
    void serve();

    int m_controlListener = -1;
    int m_dataListener = -1;
    uint16_t m_controlPort = 0;
    uint16_t m_dataPort = 0;
    int m_wake[2] = {-1, -1};
    std::vector<std::string> m_control;
    std::vector<std::string> m_data;
    std::vector<int> m_open;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kuvo_fuzz
