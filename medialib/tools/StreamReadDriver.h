// Opening a transport-stream or program-stream file (a local path or an
// "http:" address) through the library's stream readers, as the tools do
// for the files the container parser does not read: the reader that takes
// the file, and its first video stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IKuReadFile;
class IKuReadFileClass;
class IKuReadVideoStream;

class StreamReadDriver
{
public:
    StreamReadDriver() = default;
    ~StreamReadDriver();
    StreamReadDriver(const StreamReadDriver&) = delete;
    StreamReadDriver& operator=(const StreamReadDriver&) = delete;

    // False when neither reader opens the path.
    bool Open(const std::string& path);
    // "m2ts" or "mpeg-ps" once open.
    const char* ReaderName() const { return m_name; }
    IKuReadFile& File() { return *m_file; }
    // The first video stream with a pool of its own; empty when none.
    std::shared_ptr<IKuReadVideoStream> Video();

private:
    std::shared_ptr<IKuReadFileClass> m_class;
    std::shared_ptr<IKuReadFile> m_file;
    const char* m_name = "";
};
