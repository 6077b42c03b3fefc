#pragma once
// An X server of the test's own: Xvfb on a free display number (-displayfd),
// two screens and GLX, stopped with the test. Screens are read back with
// ffmpeg's x11grab, as another X client sees them.

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kuvotest {

class XvfbDisplay {
public:
    // width x height per screen; false (and a reason) when Xvfb cannot run.
    bool start(int screens, int width, int height, std::string *why)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            *why = "no pipe";
            return false;
        }
        const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            std::string s0 = "0", s1 = "1";
            if (screens > 1)
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "+extension", "GLX",
                         "-screen", s0.c_str(), size.c_str(), "-screen", s1.c_str(), size.c_str(), (char *)nullptr);
            else
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "+extension", "GLX",
                         "-screen", s0.c_str(), size.c_str(), (char *)nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            *why = "no fork";
            return false;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        for (int waited = 0; waited < 15000 && number.find('\n') == std::string::npos;) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0)
                break;
            number.append(c, size_t(n));
        }
        ::close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            *why = "Xvfb did not start (is it installed?)";
            stop();
            return false;
        }
        m_display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    ~XvfbDisplay() { stop(); }

    const std::string &display() const { return m_display; }

    // The rectangle of a screen as ffmpeg's x11grab reads it; a null image
    // when it could not.
    QImage grab(int screen, int x, int y, int width, int height) const
    {
        QProcess p;
        p.start(QStringLiteral("ffmpeg"),
                {"-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", QStringLiteral("%1x%2").arg(width).arg(height),
                 "-i", QString::fromStdString(m_display) + QStringLiteral(".%1+%2,%3").arg(screen).arg(x).arg(y),
                 "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return QImage();
        const QByteArray bytes = p.readAllStandardOutput();
        if (bytes.size() != width * height * 4)
            return QImage();
        QImage img(width, height, QImage::Format_RGB32);
        for (int row = 0; row < height; ++row)
            memcpy(img.scanLine(row), bytes.constData() + size_t(row) * size_t(width) * 4, size_t(width) * 4);
        return img;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Peak signal-to-noise ratio of two pictures of one size over R, G and B, in
// dB; 100 for equal pictures, 0 for different sizes.
inline double psnr(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const double dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
            sum += dr * dr + dg * dg + db * db;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace kuvotest
