#include "MxfTestSupport.h"

#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>

namespace mxftest {

namespace {

const char *kSource25 =
    "-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i sine=sample_rate=48000 -map 0:v -map 1:a "
    "-c:a pcm_s24le -t 1";
const char *kX264 = "-c:v libx264 -pix_fmt yuv422p10le";

std::string commandFor(const std::string &name, const std::string &out)
{
    const std::string S = kSource25, X = kX264;
    const std::string o = " '" + out + "'";
    if (name == "avci100_h264") // raw access units, for the writer
        return "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 1 " + X + " -x264-params avcintra-class=100 -f h264" + o;
    if (name == "avci100")
        return S + " " + X + " -x264-params avcintra-class=100 -timecode 10:00:00:00" + o;
    if (name == "longgop")
        return S + " " + X +
               " -profile:v high422 -b:v 50M -x264-params "
               "keyint=15:min-keyint=15:scenecut=0:bframes=2:b-adapt=0:b-pyramid=none" + o;
    if (name == "mpeg2")
        return S + " -c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -b:v 50M -maxrate 50M -minrate 50M "
                   "-bufsize 17825792" + o;
    if (name == "dnxhd")
        return S + " -c:v dnxhd -b:v 120M -pix_fmt yuv422p" + o;
    if (name == "dnxhd10")
        return S + " -c:v dnxhd -b:v 185M -pix_fmt yuv422p10le" + o;
    if (name == "dv")
        return "-f lavfi -i testsrc2=size=720x576:rate=25 -t 1 -c:v dvvideo -s 720x576 -r 25 -pix_fmt yuv420p -f mxf" +
               o;
    if (name == "atom_v")
        return "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 1 -c:v dnxhd -b:v 120M -pix_fmt yuv422p "
               "-f mxf_opatom" + o;
    if (name == "atom_a")
        return "-f lavfi -i sine=sample_rate=48000 -t 1 -c:a pcm_s24le -f mxf_opatom" + o;
    if (name == "d10")
        return "-f lavfi -i testsrc2=size=720x608:rate=25 -f lavfi -i sine=sample_rate=48000 -map 0:v -map 1:a "
               "-t 1 -c:v mpeg2video -pix_fmt yuv422p -g 1 -flags +ildct+low_delay -dc 10 -intra_vlc 1 "
               "-non_linear_quant 1 -ps 1 -qmin 1 -qmax 3 -top 1 -b:v 50M -minrate 50M -maxrate 50M "
               "-bufsize 2000000 -rc_init_occupancy 2000000 -rc_max_vbv_use 1 -rc_min_vbv_use 1 "
               "-c:a pcm_s16le -d10_channelcount 4 -f mxf_d10" + o;
    if (name == "df")
        return "-f lavfi -i testsrc2=size=1280x720:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 "
               "-map 0:v -map 1:a -c:a pcm_s24le -t 1 " + X +
               " -x264-params keyint=1 -b:v 50M -timecode '10:00:00;00'" + o;
    if (name == "grow")
        return "-f lavfi -i testsrc2=size=1280x720:rate=50 -f lavfi -i sine=sample_rate=48000 -map 0:v -map 1:a "
               "-c:a pcm_s24le -t 12 " + X +
               " -preset ultrafast -x264-params keyint=1 -b:v 20M -f mxf pipe:1 >" + o;
    return "";
}

} // namespace

std::string fixture(const std::string &name)
{
    const std::string dir = MXFKIT_FIXTURE_DIR;
    const bool raw = name.size() > 5 && name.compare(name.size() - 5, 5, "_h264") == 0;
    const std::string extension = raw ? ".h264" : ".mxf";
    const std::string path = dir + "/" + name + extension;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::system(("mkdir -p '" + dir + "'").c_str());
    // One maker at a time across the test processes that ctest runs at once.
    const int lock = open((dir + "/.lock").c_str(), O_CREAT | O_RDWR, 0644);
    if (lock >= 0)
        flock(lock, LOCK_EX);
    if (access(path.c_str(), R_OK) != 0) {
        const std::string tmp = dir + "/" + name + ".part" + extension;
        const std::string cmd = "ffmpeg -nostdin -v error -y " + commandFor(name, tmp);
        if (std::system(cmd.c_str()) == 0)
            std::rename(tmp.c_str(), path.c_str());
    }
    if (lock >= 0)
        close(lock);
    return path;
}

std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string run(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (pclose(p) != 0)
        out.clear();
    return out;
}

std::vector<Packet> probePackets(const std::string &path)
{
    std::vector<Packet> out;
    std::istringstream in(run("ffprobe -v error -show_entries packet=stream_index,size,pos -of csv '" + path + "'"));
    std::string line;
    while (std::getline(in, line)) {
        Packet p;
        unsigned long long size = 0, pos = 0;
        if (std::sscanf(line.c_str(), "packet,%d,%llu,%llu", &p.stream, &size, &pos) == 3) {
            p.size = size, p.pos = pos;
            out.push_back(p);
        }
    }
    return out;
}

std::map<std::string, std::string> probeFormat(const std::string &path)
{
    std::map<std::string, std::string> out;
    std::istringstream in(run("ffprobe -v error -show_format -show_streams -of flat '" + path + "'"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string v = line.substr(eq + 1);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        out[line.substr(0, eq)] = v;
    }
    return out;
}

MemoryBuf::MemoryBuf(std::shared_ptr<const std::string> bytes, size_t visible)
    : m_bytes(std::move(bytes)), m_visible(std::min(visible, m_bytes->size()))
{
}

char MemoryBuf::at(size_t i) const
{
    auto p = m_patches.find(i);
    return p != m_patches.end() ? p->second : (*m_bytes)[i];
}

MemoryBuf::int_type MemoryBuf::underflow()
{
    if (m_pos >= m_visible)
        return traits_type::eof();
    m_one = at(m_pos);
    setg(&m_one, &m_one, &m_one + 1);
    ++m_pos;
    return traits_type::to_int_type(m_one);
}

std::streamsize MemoryBuf::xsgetn(char *s, std::streamsize n)
{
    // Whatever of the one-byte get area is left comes first.
    std::streamsize done = 0;
    if (gptr() && gptr() < egptr()) {
        *s++ = *gptr();
        gbump(1);
        ++done;
        --n;
    }
    setg(nullptr, nullptr, nullptr);
    const size_t left = m_pos < m_visible ? m_visible - m_pos : 0;
    const size_t k = std::min<size_t>(static_cast<size_t>(n), left);
    std::memcpy(s, m_bytes->data() + m_pos, k);
    for (auto it = m_patches.lower_bound(m_pos); it != m_patches.end() && it->first < m_pos + k; ++it)
        s[it->first - m_pos] = it->second;
    m_pos += k;
    return done + static_cast<std::streamsize>(k);
}

MemoryBuf::pos_type MemoryBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode)
{
    const off_type cur = static_cast<off_type>(m_pos) - (egptr() - gptr());
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? cur : off_type(m_visible);
    return seekpos(pos_type(base + off), std::ios_base::in);
}

MemoryBuf::pos_type MemoryBuf::seekpos(pos_type pos, std::ios_base::openmode)
{
    const off_type p = off_type(pos);
    if (p < 0 || static_cast<size_t>(p) > m_visible)
        return pos_type(off_type(-1));
    setg(nullptr, nullptr, nullptr);
    m_pos = static_cast<size_t>(p);
    return pos;
}

} // namespace mxftest
