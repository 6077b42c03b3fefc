// Test support of the MXF kit: fixtures made by ffmpeg on first use (once per
// build tree, serialised between test processes), ffprobe as the oracle, and
// an input stream over bytes in memory that can be cut, patched and grown.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace mxftest {

// Path of the named fixture ("d10", "avci100", ...), made when missing.
std::string fixture(const std::string &name);
std::string readFile(const std::string &path);
// Output of a shell command; empty when it failed.
std::string run(const std::string &command);

struct Packet {
    int stream = 0;
    uint64_t size = 0;
    uint64_t pos = 0;
};
std::vector<Packet> probePackets(const std::string &path);
// "key=value" lines of ffprobe's flat output of -show_format -show_streams.
std::map<std::string, std::string> probeFormat(const std::string &path);

// Read-only stream buffer over shared bytes: only the first `visible` bytes
// exist; patched bytes read as their new value.
class MemoryBuf : public std::streambuf {
public:
    MemoryBuf(std::shared_ptr<const std::string> bytes, size_t visible);
    void setVisible(size_t n) { m_visible = n; }
    void patch(size_t offset, char value) { m_patches[offset] = value; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char *s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override;

private:
    char at(size_t i) const;
    std::shared_ptr<const std::string> m_bytes;
    size_t m_visible;
    size_t m_pos = 0;
    char m_one = 0;
    std::map<size_t, char> m_patches;
};

class MemoryStream : public std::istream {
public:
    MemoryStream(std::shared_ptr<const std::string> bytes, size_t visible)
        : std::istream(nullptr), buf(std::move(bytes), visible)
    {
        rdbuf(&buf);
    }
    MemoryBuf buf;
};

} // namespace mxftest
