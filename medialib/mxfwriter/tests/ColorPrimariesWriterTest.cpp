// The colour primaries writer on header metadata models made from coded sets,
// and the metadata factories that code them.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "ZarkitHeaderMetadata.h"
#include "ZarkitMetadataFactory.h"
#include "core/util/Assert.h"
#include "mxfwriter/ColorPrimariesWriter.h"
#include "mxfwriter/MetadataFactories.h"

namespace {

using Model = std::vector<std::shared_ptr<zarkit::MetadataRoot>>;

enum Kind : uint8_t {
    kPreface = 0x2F,
    kContentStorage = 0x18,
    kMaterialPackage = 0x36,
    kSourcePackage = 0x37,
    kMultiple = 0x44,
    kCdci = 0x28,
    kWave = 0x48,
    kMpegVideo = 0x51,
};

zarkit::KLVKey SetKey(uint8_t kind)
{
    return zarkit::KLVKey({6, 0x0E, 0x2B, 0x34, 2, 0x53, 1, 1, 0x0D, 1, 1, 1, 1, 1, kind, 0});
}

const zarkit::KLVKey kBt709({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 6, 4, 1, 1, 1, 3, 3, 0, 0});

// Coded sets, the way the kit's writer codes them, read back into a model.
class ModelBytes
{
public:
    ModelBytes() { m_writer.writePrimer(); }

    zarkit::Binary16 add(uint8_t kind, std::vector<zarkit::LocalItem> items)
    {
        zarkit::Binary16 uid{};
        uid[0] = 0x4B;
        uid[15] = ++m_count;
        items.insert(items.begin(), {0x3C0A, zarkit::item::uid(uid)});
        m_writer.writeSet(SetKey(kind), items);
        return uid;
    }
    // A descriptor named by its linked track.
    zarkit::Binary16 descriptor(uint8_t kind, uint32_t track, const zarkit::KLVKey* primaries = nullptr)
    {
        std::vector<zarkit::LocalItem> items{{0x3006, zarkit::item::u32(track)}};
        if (primaries)
            items.push_back({0x3219, zarkit::item::ul(*primaries)});
        return add(kind, items);
    }
    zarkit::Binary16 multiple(const std::vector<zarkit::Binary16>& subs)
    {
        return add(kMultiple, {{0x3F01, Refs(subs)}});
    }
    zarkit::Binary16 package(uint8_t kind, const zarkit::Binary16* descriptor)
    {
        std::vector<zarkit::LocalItem> items;
        if (descriptor)
            items.push_back({0x4701, zarkit::item::uid(*descriptor)});
        return add(kind, items);
    }
    void preface(const std::vector<zarkit::Binary16>& packages, bool withStorage = true)
    {
        std::vector<zarkit::LocalItem> items;
        if (withStorage)
            items.push_back({0x3B03, zarkit::item::uid(add(kContentStorage, {{0x1901, Refs(packages)}}))});
        add(kPreface, items);
    }
    Model model() const
    {
        const std::string s = m_out->str();
        return zarkit::parseHeaderMetadata(std::vector<uint8_t>(s.begin(), s.end()));
    }

    static std::vector<uint8_t> Refs(const std::vector<zarkit::Binary16>& uids)
    {
        std::vector<std::vector<uint8_t>> refs;
        for (const auto& u : uids)
            refs.push_back(zarkit::item::uid(u));
        return zarkit::item::batch(refs, 16);
    }

private:
    std::shared_ptr<std::ostringstream> m_out = std::make_shared<std::ostringstream>();
    zarkit::ZarkitWriter m_writer{m_out};
    uint8_t m_count = 0;
};

// The end of a chain: keeps the model it was handed.
class ModelSink : public zarkit::ZarkitWriter
{
public:
    ModelSink() : zarkit::ZarkitWriter(std::make_shared<std::ostringstream>()) {}
    void metadataModel(Model& model) override
    {
        ++calls;
        seen = model;
    }
    int calls = 0;
    Model seen;
};

// Linked tracks of the picture descriptors that carry the BT.2020 label.
std::vector<uint32_t> Bt2020Tracks(const Model& model)
{
    std::vector<uint32_t> tracks;
    std::vector<std::shared_ptr<zarkit::MetadataRoot>> stack(model.begin(), model.end());
    while (!stack.empty()) {
        auto set = stack.back();
        stack.pop_back();
        auto picture = std::dynamic_pointer_cast<zarkit::PictureDescriptor>(set);
        if (picture && picture->hasColorPrimaries() && picture->getColorPrimaries() == Bt2020ColourPrimaries())
            tracks.push_back(picture->getLinkedTrackID());
        for (auto& r : set->getReferences())
            stack.push_back(r);
    }
    return tracks;
}

std::vector<uint8_t> Coded(const Model& model)
{
    return zarkit::codeHeaderMetadata(model, MakeDefaultAndMpegFactories());
}

} // namespace

TEST(ColorPrimariesWriter, MarksThePictureDescriptorOfTheFirstSourcePackage)
{
    struct Case
    {
        const char* name;
        std::function<void(ModelBytes&)> build;
        std::vector<uint32_t> bt2020Tracks;
    };
    const Case cases[] = {
        {"multiple descriptor, sound first", [](ModelBytes& m) {
             const auto d = m.multiple({m.descriptor(kWave, 3), m.descriptor(kCdci, 2), m.descriptor(kCdci, 4)});
             m.preface({m.package(kSourcePackage, &d)});
         }, {2}},
        {"picture descriptor itself", [](ModelBytes& m) {
             const auto d = m.descriptor(kCdci, 2);
             m.preface({m.package(kSourcePackage, &d)});
         }, {2}},
        {"other primaries are replaced", [](ModelBytes& m) {
             const auto d = m.descriptor(kCdci, 2, &kBt709);
             m.preface({m.package(kSourcePackage, &d)});
         }, {2}},
        {"MPEG video descriptor is a picture descriptor", [](ModelBytes& m) {
             const auto d = m.descriptor(kMpegVideo, 2);
             m.preface({m.package(kSourcePackage, &d)});
         }, {2}},
        {"material package before the source package", [](ModelBytes& m) {
             const auto d = m.descriptor(kCdci, 2);
             m.preface({m.package(kMaterialPackage, nullptr), m.package(kSourcePackage, &d)});
         }, {2}},
        {"only the first source package is examined", [](ModelBytes& m) {
             const auto sound = m.descriptor(kWave, 3);
             const auto picture = m.descriptor(kCdci, 2);
             m.preface({m.package(kSourcePackage, &sound), m.package(kSourcePackage, &picture)});
         }, {}},
        {"multiple descriptor without pictures", [](ModelBytes& m) {
             const auto d = m.multiple({m.descriptor(kWave, 3), m.descriptor(kWave, 4)});
             m.preface({m.package(kSourcePackage, &d)});
         }, {}},
        {"source package without descriptor", [](ModelBytes& m) {
             m.preface({m.package(kSourcePackage, nullptr)});
         }, {}},
        {"no source package", [](ModelBytes& m) { m.preface({m.package(kMaterialPackage, nullptr)}); }, {}},
        {"no content storage", [](ModelBytes& m) { m.preface({}, false); }, {}},
    };
    for (const Case& c : cases) {
        ModelBytes bytes;
        c.build(bytes);
        Model model = bytes.model();
        const std::vector<uint8_t> before = Coded(model);
        auto sink = std::make_shared<ModelSink>();
        ColorPrimariesWriter writer(sink);
        writer.metadataModel(model);
        ASSERT_EQ(sink->calls, 1) << c.name;
        EXPECT_EQ(sink->seen, model) << c.name;
        EXPECT_EQ(Bt2020Tracks(model), c.bt2020Tracks) << c.name;
        if (c.bt2020Tracks.empty()) {
            EXPECT_TRUE(Coded(model) == before) << c.name << ": the model changed";
        }
        // A second model is edited the same way: nothing is kept between them.
        Model again = bytes.model();
        writer.metadataModel(again);
        EXPECT_EQ(Bt2020Tracks(again), c.bt2020Tracks) << c.name;
    }
}

TEST(ColorPrimariesWriter, RefusesAModelThatDoesNotStartWithThePreface)
{
    ModelBytes bytes;
    const auto d = bytes.descriptor(kCdci, 2);
    bytes.preface({bytes.package(kSourcePackage, &d)});
    const Model good = bytes.model();
    ASSERT_EQ(good.size(), 1u);
    auto storage = std::dynamic_pointer_cast<zarkit::Preface>(good[0])->getContentStorage();
    ASSERT_TRUE(storage);
    const Model cases[] = {{}, {storage, good[0]}};
    for (Model model : cases) {
        auto sink = std::make_shared<ModelSink>();
        ColorPrimariesWriter writer(sink);
        try {
            writer.metadataModel(model);
            ADD_FAILURE() << "accepted a model of " << model.size() << " sets";
        } catch (const util::assertion_failure& e) {
            EXPECT_STREQ(e.what(), "assertion failure: model starts with Preface");
        }
        EXPECT_EQ(sink->calls, 0);
        EXPECT_TRUE(Bt2020Tracks(model).empty());
    }
}

TEST(MetadataFactories, OffersTheDefaultFactoryThenTheMpegFactory)
{
    const auto factories = MakeDefaultAndMpegFactories();
    const auto& list = factories->getFactories();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0]->getType(), "default");
    EXPECT_TRUE(std::dynamic_pointer_cast<zarkit::MXFMPEGMetadataModelFactory>(list[1]));
    EXPECT_EQ(&factories->getFactories(), &list) << "the list is the member, not a copy";
}

// Each set is coded by the first listed factory that codes its class; a set
// that no factory codes stops the coding.
TEST(MetadataFactories, CodeEachSetWithTheFirstFactoryThatCodesIt)
{
    ModelBytes bytes;
    const auto d = bytes.multiple({bytes.descriptor(kMpegVideo, 2), bytes.descriptor(kWave, 3)});
    bytes.preface({bytes.package(kSourcePackage, &d)});
    const Model model = bytes.model();
    const auto mpegOnly = std::make_shared<MetadataFactories>(
        std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>>{std::make_shared<zarkit::MXFMPEGMetadataModelFactory>()});
    const auto defaultOnly = std::make_shared<MetadataFactories>(
        std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>>{zarkit::createZarkitDefaultMetadataFactory()});
    struct Case
    {
        const char* name;
        std::shared_ptr<zarkit::MXFMetadataModelFactory> factory;
        bool codes;
    };
    const Case cases[] = {
        {"default and MPEG", MakeDefaultAndMpegFactories(), true},
        {"the kit's default when none is set", nullptr, false},
        {"default only", defaultOnly, false},
        {"MPEG only", mpegOnly, false},
        {"empty list", std::make_shared<MetadataFactories>(std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>>{}), false},
    };
    for (const Case& c : cases) {
        if (!c.codes) {
            EXPECT_THROW(zarkit::codeHeaderMetadata(model, c.factory), zarkit::Error) << c.name;
            continue;
        }
        // Coded and read back: the same sets with the same items.
        const Model back = zarkit::parseHeaderMetadata(zarkit::codeHeaderMetadata(model, c.factory));
        EXPECT_EQ(zarkit::codeHeaderMetadata(back, c.factory), zarkit::codeHeaderMetadata(model, c.factory)) << c.name;
        ASSERT_EQ(back.size(), 1u);
        auto source = std::dynamic_pointer_cast<zarkit::SourcePackage>(
            std::dynamic_pointer_cast<zarkit::Preface>(back[0])->getContentStorage()->getPackageAt(0));
        ASSERT_TRUE(source) << c.name;
        auto multiple = std::dynamic_pointer_cast<zarkit::MultipleDescriptor>(source->getDescriptor());
        ASSERT_TRUE(multiple) << c.name;
        ASSERT_EQ(multiple->countFileDescriptors(), 2u) << c.name;
        EXPECT_TRUE(std::dynamic_pointer_cast<zarkit::MPEGVideoDescriptor>(multiple->getFileDescriptorAt(0))) << c.name;
        EXPECT_TRUE(std::dynamic_pointer_cast<zarkit::WaveAudioDescriptor>(multiple->getFileDescriptorAt(1))) << c.name;
    }
}

// The factory set on the head of a chain reaches the kit's writer.
TEST(MetadataFactories, ReachTheKitWriterThroughTheChain)
{
    auto stream = std::make_shared<std::stringstream>();
    auto kit = zarkit::createZarkitWriter(stream);
    std::shared_ptr<zarkit::ZarkitWriter> head = std::make_shared<ColorPrimariesWriter>(
        std::make_shared<ZarkitFooterPartitionOffsetRewriter>(stream, kit));
    const auto factories = MakeDefaultAndMpegFactories();
    head->setMetadataFactory(factories);
    EXPECT_EQ(kit->getMetadataFactory(), factories);
    EXPECT_EQ(head->getMetadataFactory(), factories);
}
