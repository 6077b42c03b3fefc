#include "mxf/MXFSystemTimecodeReader.h"

#include <exception>

#include "ZarkitReader.h"
#include "mxf/FamSourceStream.h"

void MXFTimecodeHandler::systemMetadataPack(const zarkit::MXFSDTICPSystemMetadata& pack)
{
    timecodes.push_back(pack.userDateTimeStamp);
}

MXFSystemTimecodeReader::MXFSystemTimecodeReader(const _KuString& path)
    : handler(std::make_shared<MXFTimecodeHandler>())
{
    try {
        std::shared_ptr<std::istream> stream(OpenFamSourceStream(path.c_str()));
        reader = zarkit::createZarkitRandomReader(stream, zarkit::ZarkitValidationStrict);
        // Only the system items: no metadata, index or essence is kept.
        reader->setSystemHandler(std::shared_ptr<zarkit::MXFSDTICPSystemHandler>(handler, handler.get()));
    } catch (const std::exception&) {
    }
}

MXFSystemTimecodeReader::~MXFSystemTimecodeReader()
{
    handler.reset();
    reader.reset();
}

const std::vector<DateTimeStamp>& MXFSystemTimecodeReader::Read()
{
    if (reader) {
        reader->parse(0);
        reader->readEssence(0, 0);
    }
    return handler->timecodes;
}
