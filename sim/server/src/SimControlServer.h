#pragma once
// Control side of a simulated production server: an FTP-style listener on
// the server's own address (port 21 by default, any free port for tests)
// that greets, logs in, answers TYPE I, refuses a repeated USER with 503,
// answers SITE DISK frames with "200 " and hexadecimal reply bytes from its
// model, and serves the file list (SITE STBF) and the capacity report
// (SITE DF) over passive data connections. Rules make it refuse, stay
// silent or drop the connection on chosen commands.
//
// Transfers: PORT, STOR / SITE STPP (receive from another server),
// SITE REPF / SITE REPP (send to another server), SITE RETN (a file to the
// manager), the SITE upload commands (VLSP, VLSV, VLAO, CORP, CORT, SPDL,
// SPCS, SIDL), ABOR, STAT and CWD on "InternalStorage1". Between two
// simulated servers the data stream starts with the file size (8 bytes,
// most significant first), so the receiver can tell a cut transfer from a
// whole one and report its progress. Faults come from the model
// (SimTransferFaults).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SimDataChannel.h"
#include "SimServerModel.h"

class SimControlServer {
public:
    struct Rule {
        enum Action {
            Reply,          // send reply instead of the usual answer
            Silence,        // read the command, answer nothing
            CloseMidReply,  // send reply (a partial line) and close the connection
            Close,          // close the connection at once
            Trickle,        // send reply again every 50 ms until the peer goes away
            Drip,           // send reply, then one byte of a line that never ends
                            // every 50 ms until the peer goes away
        };
        std::string prefix;   // applies to command lines beginning with this text
        Action action = Reply;
        std::string reply;    // sent as it stands (include CR LF for whole lines)
        int times = -1;       // how many commands it applies to; -1 without end
    };

    explicit SimControlServer(std::shared_ptr<SimServerModel> model = nullptr);
    ~SimControlServer();
    SimControlServer(const SimControlServer&) = delete;
    SimControlServer& operator=(const SimControlServer&) = delete;

    // Listens on address:port (port 0: a free port). False when it cannot.
    bool Start(const std::string& address, uint16_t port = 21);
    void Stop();
    std::string Address() const { return m_address; }
    uint16_t Port() const { return m_port; }
    std::shared_ptr<SimServerModel> Model() const { return m_model; }

    // Text sent when a connection opens; default "220 Service ready.\r\n".
    void SetGreeting(const std::string& text);
    // Accepted login; defaults "usr1" / "kvm-2691".
    void SetLogin(const std::string& user, const std::string& password);
    void AddRule(const Rule& rule);
    void ClearRules();
    // Bytes of the file list in place of the model's clips (e.g. a partial record).
    void SetFileListBytes(const std::vector<uint8_t>& bytes);
    void ClearFileListBytes();
    // Capacity report text sent on SITE DF (kept exactly).
    void SetCapacityText(const std::string& text);
    // Sessions beyond this many at once are greeted with 421 and closed
    // (0: no limit).
    void SetMaxSessions(int count);
    // Leaves out the "226 " that ends a transfer.
    void SetSkipTransferComplete(bool skip);
    // Sends the file list and the capacity report one byte every intervalMs
    // (0: at once), until the reader goes away or the server stops.
    void SetDataDrip(int intervalMs);

    int Connections() const { return m_connections.load(); }
    int Logins() const { return m_logins.load(); }

    // A server that restarts: stops and listens again on the same address
    // and port. Sessions open before are gone.
    bool Restart();

private:
    // One control connection and its data connection state.
    struct Session {
        int fd = -1;
        SimDataChannel data;          // passive listener after PASV
        bool active = false;          // PORT given: connect out for the next transfer
        std::string activeHost;
        uint16_t activePort = 0;
    };
    void AcceptLoop();
    // Transfers, retrievals and uploads with their data connections; false
    // when the line is none of them.
    bool HandleDataCommand(Session& s, const std::string& line, bool& open);
    int OpenDataConnection(Session& s);
    int StartPassiveData(Session& s, bool& open);
    void ReceiveFile(Session& s, const std::string& name, bool& open);
    void SendFile(Session& s, const std::string& name, bool& open);
    void Retrieve(Session& s, const std::string& path, bool& open);
    void ReceiveUpload(Session& s, const std::string& verb, const std::string& argument, bool& open);
    bool Reply(Session& s, const std::string& text);
    void Serve(int fd);
    bool MatchRule(const std::string& line, Rule& out);
    std::vector<uint8_t> FileListBytes();

    std::shared_ptr<SimServerModel> m_model;
    std::string m_address;
    uint16_t m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    std::vector<std::thread> m_sessionThreads;
    std::vector<int> m_sessionFds;
    std::string m_greeting = "220 Service ready.\r\n";
    std::string m_user = "usr1";
    std::string m_password = "kvm-2691";
    std::vector<Rule> m_rules;
    bool m_fileListOverride = false;
    std::vector<uint8_t> m_fileListBytes;
    std::string m_capacityText = "Filesystem Size Used Avail\r\nInternalStorage1 4000G 1000G 3000G\r\n";
    bool m_skipTransferComplete = false;
    int m_dripMs = 0;
    int m_maxSessions = 0;
    int m_activeSessions = 0;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_logins{0};
};
