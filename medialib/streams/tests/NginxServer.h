// nginx started on a loopback address for the HTTP tests: serves a folder
// with byte ranges, or forwards every request to another server (a forward
// proxy); stopped with the test. Skipped when nginx is not installed.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace httptest {

inline const char* NginxPath()
{
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0)
            return path;
    return nullptr;
}

// A port free now on the address.
inline int FreePort(const char* address)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    socklen_t length = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

inline bool Accepts(const char* address, int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

class Nginx
{
public:
    // root: the folder served; upstream: "host:port" to forward to instead.
    Nginx(const std::string& prefix, const char* address, const std::string& root, const std::string& upstream = "")
        : m_prefix(prefix), m_address(address)
    {
        const char* nginx = NginxPath();
        m_port = FreePort(address);
        if (!nginx || m_port == 0 || std::system(("mkdir -p '" + prefix + "/logs'").c_str()) != 0)
            return;
        std::ofstream conf(prefix + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\nuser root;\n"
             << "error_log " << prefix << "/logs/error.log;\npid " << prefix << "/nginx.pid;\n"
             << "events { worker_connections 64; }\nhttp {\n"
             << "  access_log " << prefix << "/logs/access.log;\n"
             << "  client_body_temp_path " << prefix << "/body; proxy_temp_path " << prefix << "/proxy;\n"
             << "  fastcgi_temp_path " << prefix << "/fcgi; uwsgi_temp_path " << prefix << "/uwsgi;\n"
             << "  scgi_temp_path " << prefix << "/scgi;\n"
             << "  server {\n    listen " << address << ":" << m_port << ";\n";
        if (upstream.empty())
            conf << "    root " << root << ";\n";
        else
            conf << "    location / { proxy_pass http://" << upstream << "; }\n";
        conf << "  }\n}\n";
        conf.close();
        m_pid = fork();
        if (m_pid == 0)
        {
            execl(nginx, nginx, "-p", prefix.c_str(), "-c", (prefix + "/nginx.conf").c_str(), (char*)nullptr);
            _exit(127);
        }
        // Up within a generous bound.
        for (int i = 0; i < 200 && !Accepts(address, m_port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Nginx()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool Running() const { return m_pid > 0 && Accepts(m_address, m_port); }
    int Port() const { return m_port; }
    std::string Url(const std::string& file) const
    {
        return "http://" + std::string(m_address) + ":" + std::to_string(m_port) + "/" + file;
    }
    std::string AccessLog() const
    {
        std::ifstream in(m_prefix + "/logs/access.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_prefix;
    const char* m_address;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace httptest
