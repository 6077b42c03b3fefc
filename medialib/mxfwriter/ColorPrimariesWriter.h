// Writer filter that gives the file's picture descriptor the ITU-R BT.2020
// colour primaries; the XAVC VBR muxer puts it at the head of its chain for
// Rec. 2020 output.
#pragma once

#include "mxfwriter/WriterFilters.h"

class ColorPrimariesWriter : public ZarkitDefaultWriterFilter
{
public:
    explicit ColorPrimariesWriter(std::shared_ptr<zarkit::ZarkitWriter> next) : ZarkitDefaultWriterFilter(std::move(next)) {}

    // Edits the picture descriptor of the first source package (the first
    // picture sub-descriptor of a multiple descriptor), then passes the model
    // on. Throws util::assertion_failure ("model starts with Preface").
    void metadataModel(std::vector<std::shared_ptr<zarkit::MetadataRoot>>& model) override;
};

// The ITU-R BT.2020 colour primaries label.
const zarkit::KLVKey& Bt2020ColourPrimaries();
