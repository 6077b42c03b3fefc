// Choosing the parser of a path: by its extension, then by a look at its
// first bytes. The parser classes derive from CMediaFile, so this one
// entry point sits above all of them.
#include "CMediaFile.h"

#include <algorithm>

#include "fileio/SharedByteStreams.h"
#include "model/quicktime/QtFile.h"
#include "model/riff/AviFile.h"
#include "model/riff/WavFile.h"
#include "mxf/CZtLumriMXFFileZarkit.h"

namespace {

// From the last dot to the end or to a URL's query, lower-cased.
std::u16string ExtensionOf(const std::u16string& path)
{
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos)
        return std::u16string();
    std::u16string extension = path.substr(dot);
    const size_t query = extension.find(u'?');
    if (query != std::u16string::npos)
        extension.resize(query);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; });
    return extension;
}

} // namespace

uint32_t CMediaFile::OpenFile(std::u16string path, CMediaFile*& file)
{
    file = nullptr;
    std::shared_ptr<CIpeByteStream> stream = OpenSharedByteStream(path.c_str());
    if (!stream || !stream->is_open())
        return kPathNotOpened;
    const std::u16string extension = ExtensionOf(path);
    CMediaFile* made = nullptr;
    if (extension == u".mxf")
    {
        if (!IsMxfStream(stream))
            return kContentRefused;
        made = new CZtLumriMXFFileZarkit(stream);
    }
    else if (extension == u".mov" || extension == u".mp4")
    {
        if (!IsQuickTimeFile(stream))
            return kContentRefused;
        made = new CZtLumriQTFile(stream);
    }
    else if (extension == u".wav")
    {
        if (!IsWavStream(*stream))
            return kContentRefused;
        made = new CZtLumriWavFile(stream);
    }
    else if (extension == u".avi")
    {
        if (!IsAviStream(*stream))
            return kContentRefused;
        made = new CZtLumriRIFFFile(stream);
    }
    else
        return kPathNotOpened;
    made->StartParsing();
    file = made;
    return kOk;
}
