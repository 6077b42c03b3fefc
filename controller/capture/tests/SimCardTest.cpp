// The card input module over the card library and the simulated cards.
#include <gtest/gtest.h>

#include <simcard/SimPciBus.h>

#include <memory>

#include "Zx60Module.h"

TEST(SimulatedCards, FoundThroughTheCardLibrary)
{
    simcard::SimPciBus bus;
    std::shared_ptr<simcard::SimCard> cards[2];
    for (auto &card : cards) {
        card = std::make_shared<simcard::SimCard>(0x90C0);
        ASSERT_GE(bus.addCard(card), 0);
        card->startFirmware();
    }
    Zx60Module::setLibFactory({});  // the card library's own
    Zx60Module::setDiscoveryPauseMs(0);
    Zx60Module *module = Zx60Module::create();
    Zx60InitStatus status;
    EXPECT_TRUE(module->init(&status));
    EXPECT_EQ(status.cardCount, 2);
    EXPECT_EQ(status.inputCount, 8);
    EXPECT_EQ(status.result, 0);
    for (int i = 0; i < status.inputCount; ++i) {
        KvbIf::ResourceRecord r{};
        ASSERT_NE(module->input(i)->sdi(), nullptr);
        module->input(i)->sdi()->GetResourceInfo(&r);
        EXPECT_EQ(r.resourceType, KvbIf::kResourceSdi) << i;
    }
    EXPECT_EQ(module->configureSystemFormat(9), 0);
    // An input is configured for baseband capture and started on the card.
    Zx60Input *in = module->input(0);
    EXPECT_TRUE(in->configure(9, 2, 0, 5));
    EXPECT_EQ(in->basebandSize(), 1920u * 1080u * 2u);
    EXPECT_EQ(in->start(), 0);
    module->stop();
    EXPECT_EQ(Zx60Module::instance(), nullptr);
}
