#pragma once
// A paint client for tests and figures: builds its frames byte by byte (a
// length, a body of big-endian numbers and UTF-16BE strings), reads the
// server's load-status and port-state messages, and waits on loopback only
// with a deadline on every read.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ctltest {

class PaintClientPeer {
public:
    PaintClientPeer() = default;
    PaintClientPeer(const PaintClientPeer &) = delete;
    PaintClientPeer &operator=(const PaintClientPeer &) = delete;
    ~PaintClientPeer() { close(); }

    // Connects within timeoutMs (the connect itself does not block longer).
    bool connectTo(quint16 port, const char *address = "127.0.0.1", int timeoutMs = 3000)
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0)
            return false;
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
            if (errno != EINPROGRESS)
                return false;
            pollfd p{m_fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
                error != 0)
                return false;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_pending.clear();
    }

    // --- frames ---
    static QByteArray be32(qint32 v)
    {
        const quint32 u = quint32(v);
        const char b[4] = {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
        return QByteArray(b, 4);
    }
    // A string as the byte count and UTF-16BE code units, no byte-order mark.
    static QByteArray text(const QString &s)
    {
        QByteArray b;
        for (QChar c : s) {
            b.append(char(c.unicode() >> 8));
            b.append(char(c.unicode() & 0xff));
        }
        return be32(b.size()) + b;
    }
    static QByteArray frame(const QByteArray &body) { return be32(body.size()) + body; }
    static QByteArray identify(quint32 code) { return be32(4) + be32(qint32(code)); }
    static QByteArray cueup(int port, int tc, int mode) { return be32(1) + be32(port) + be32(tc) + be32(mode); }
    static QByteArray play(int port, int speed) { return be32(2) + be32(port) + be32(speed); }
    static QByteArray makeStill(int pgm, const QString &server, const QString &clip, int tc, int mode)
    {
        return be32(5) + be32(pgm) + text(server) + text(clip) + be32(tc) + be32(mode);
    }
    static QByteArray clearStill(int pgm, const QString &server, const QString &clip)
    {
        return be32(6) + be32(pgm) + text(server) + text(clip);
    }

    bool sendBody(const QByteArray &body) { return sendRaw(frame(body)); }
    bool sendRaw(const QByteArray &bytes)
    {
        int sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += int(n);
        }
        return true;
    }

    // The next message body within ms.
    bool readBody(QByteArray *body, int ms)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (m_pending.size() >= 4) {
                const qint32 len = readBe32(m_pending.constData());
                if (len < 0 || len > 0x100000)
                    return false;
                if (m_pending.size() >= 4 + len) {
                    *body = m_pending.mid(4, len);
                    m_pending.remove(0, 4 + len);
                    return true;
                }
            }
            if (!fill(int(ms - t.elapsed())))
                return false;
        }
    }
    // Whether the server ended the connection within ms.
    bool closedByServer(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - t.elapsed())) <= 0)
                return false;
            char b[256];
            const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
            if (n <= 0)
                return true;
            m_pending.append(b, int(n));
        }
        return false;
    }

    // --- messages of the server ---
    static qint32 readBe32(const char *p)
    {
        const auto *u = reinterpret_cast<const unsigned char *>(p);
        return qint32((quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]));
    }
    struct LoadStatus {
        int loadType = 0, port = 0, pgm = 0;
        QStringList texts;
        QVector<int> textBytes;  // byte counts as sent
        QVector<int> numbers;
        int flag = 0;
        QByteArray extra;
    };
    struct PortEntry {
        QVector<int> numbers;  // seven
        int flag = 0;
        int playState = 0;
    };
    static bool decodeLoadStatus(const QByteArray &body, LoadStatus *s)
    {
        int pos = 0;
        auto num = [&](int *v) {
            if (body.size() - pos < 4)
                return false;
            *v = readBe32(body.constData() + pos);
            pos += 4;
            return true;
        };
        int type = 0;
        if (!num(&type) || type != 3 || !num(&s->loadType) || !num(&s->port) || !num(&s->pgm))
            return false;
        for (int i = 0; i < 4; ++i) {
            int n = 0;
            if (!num(&n) || n < 0 || n > body.size() - pos || n % 2)
                return false;
            s->textBytes << n;
            s->texts << fromUtf16Be(body.mid(pos, n));
            pos += n;
        }
        for (int i = 0; i < 4; ++i) {
            int v = 0;
            if (!num(&v))
                return false;
            s->numbers << v;
        }
        if (body.size() - pos < 1)
            return false;
        s->flag = quint8(body.at(pos++));
        int n = 0;
        if (!num(&n) || n < 0 || n != body.size() - pos)
            return false;
        s->extra = body.mid(pos, n);
        return true;
    }
    static bool decodePortStates(const QByteArray &body, int *count, QVector<PortEntry> *entries)
    {
        if (body.size() < 8 || readBe32(body.constData()) != 7)
            return false;
        *count = readBe32(body.constData() + 4);
        if ((body.size() - 8) % 33)
            return false;
        for (int pos = 8; pos < body.size(); pos += 33) {
            PortEntry e;
            for (int i = 0; i < 7; ++i)
                e.numbers << readBe32(body.constData() + pos + 4 * i);
            e.flag = quint8(body.at(pos + 28));
            e.playState = readBe32(body.constData() + pos + 29);
            entries->append(e);
        }
        return true;
    }
    // UTF-16BE bytes; a leading byte-order mark is not part of the text.
    static QString fromUtf16Be(const QByteArray &b)
    {
        QString s;
        for (int i = 0; i + 1 < b.size(); i += 2) {
            const ushort u = ushort((uchar(b.at(i)) << 8) | uchar(b.at(i + 1)));
            if (i == 0 && u == 0xFEFF)
                continue;
            s.append(QChar(u));
        }
        return s;
    }

private:
    bool fill(int ms)
    {
        if (ms <= 0 || m_fd < 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char b[65536];
        const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
        if (n <= 0)
            return false;
        m_pending.append(b, int(n));
        return true;
    }

    int m_fd = -1;
    QByteArray m_pending;
};

}  // namespace ctltest
