// File devices of the kit for boost::iostreams: a named file opened for
// reading, read and positioned by the stream buffer that holds the device.
// Copies of a device share one open file (the stream keeps a copy of the
// device it was opened on); the file closes with the last copy or close().
#pragma once

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>

#include <cstdint>
#include <ios>
#include <memory>
#include <string>

namespace zarkit {

class file_device {
public:
    typedef char char_type;
    struct category : boost::iostreams::input_seekable,
                      boost::iostreams::device_tag,
                      boost::iostreams::closable_tag,
                      boost::iostreams::optimally_buffered_tag {};

    // Opens `path` (bytes of the file name, as the system takes them) for
    // reading. Throws zarkit::Error when the file cannot be opened or is not
    // a regular file.
    explicit file_device(const std::string &path);

    // Bytes read, or -1 at the end of the file. Throws zarkit::Error for a
    // read error or a closed device.
    std::streamsize read(char *s, std::streamsize n);
    // The new position; throws zarkit::Error for a position before the start.
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way);
    std::streamsize optimal_buffer_size() const { return kBufferSize; }
    void close();

    static constexpr std::streamsize kBufferSize = 64 * 1024;

private:
    struct Handle;
    std::shared_ptr<Handle> m_handle;
};

class file_source : public file_device {
public:
    using file_device::file_device;
};

} // namespace zarkit

namespace borlix {

// The kit's file source for the media library. The two mode words are the
// kit's own (share and access hints); this device opens read-only whatever
// they say.
class fam_source : public zarkit::file_source {
public:
    fam_source(const std::string &path, int mode, int access);
};

} // namespace borlix
