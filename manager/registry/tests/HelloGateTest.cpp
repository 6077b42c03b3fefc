// The gate of connections awaiting their hello: the cap in all and per
// source address, the longest waiting one dropped for a newcomer, one whose
// hello bytes have come passed over.

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "HelloGate.h"

namespace {

// One end of a connected pair stands for an accepted connection; the other
// tells whether the gate shut it down.
struct Pair {
    int sv[2] = {-1, -1};
    Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0); }
    ~Pair()
    {
        ::close(sv[0]);
        ::close(sv[1]);
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    int mine() const { return sv[0]; }
    int peer() const { return sv[1]; }
    bool shutDown() const
    {
        char c = 0;
        return ::recv(sv[1], &c, 1, MSG_DONTWAIT) == 0;
    }
};

}  // namespace

TEST(HelloGate, TheLongestWaitingGoesForANewcomer)
{
    HelloGate gate;
    gate.setLimits(3, 10);
    std::vector<Pair> pairs(5);
    std::vector<quint64> tickets;
    for (Pair& p : pairs)
        tickets.push_back(gate.admit(QStringLiteral("127.0.0.8"), p.mine()));
    for (quint64 t : tickets)
        EXPECT_NE(t, 0u);
    EXPECT_EQ(gate.waiting(), 3);
    EXPECT_EQ(gate.droppedCount(), 2u);
    EXPECT_TRUE(pairs[0].shutDown());
    EXPECT_TRUE(pairs[1].shutDown());
    EXPECT_FALSE(pairs[2].shutDown());
    EXPECT_FALSE(pairs[4].shutDown());
    // A dropped ticket no longer waits; a hello frees a place at once.
    EXPECT_FALSE(gate.leave(tickets[0]));
    EXPECT_TRUE(gate.leave(tickets[3]));
    EXPECT_FALSE(gate.leave(tickets[3]));
    EXPECT_EQ(gate.waiting(), 2);
}

TEST(HelloGate, HelloBytesThatHaveComeArePassedOver)
{
    HelloGate gate;
    gate.setLimits(2, 10);
    Pair a, b, c, d;
    ASSERT_NE(gate.admit(QStringLiteral("127.0.0.2"), a.mine()), 0u);
    ASSERT_NE(gate.admit(QStringLiteral("127.0.0.3"), b.mine()), 0u);
    // The oldest has its hello header waiting to be read: the next one goes.
    ASSERT_EQ(::send(a.peer(), "\0\0\3", 3, 0), 3);
    ASSERT_NE(gate.admit(QStringLiteral("127.0.0.4"), c.mine()), 0u);
    EXPECT_FALSE(a.shutDown());
    EXPECT_TRUE(b.shutDown());
    // When every waiting one has spoken, the newcomer is refused.
    ASSERT_EQ(::send(c.peer(), "\0\0\3", 3, 0), 3);
    EXPECT_EQ(gate.admit(QStringLiteral("127.0.0.5"), d.mine()), 0u);
    EXPECT_EQ(gate.refusedCount(), 1u);
    EXPECT_EQ(gate.waiting(), 2);
}

TEST(HelloGate, OneSourceAddressHoldsOnlyItsShare)
{
    HelloGate gate;
    gate.setLimits(10, 2);
    std::vector<Pair> pairs(4);
    const QString flood = QStringLiteral("127.0.0.9");
    const quint64 first = gate.admit(flood, pairs[0].mine());
    EXPECT_NE(first, 0u);
    EXPECT_NE(gate.admit(flood, pairs[1].mine()), 0u);
    EXPECT_EQ(gate.admit(flood, pairs[2].mine()), 0u) << "refused, nobody dropped";
    EXPECT_EQ(gate.droppedCount(), 0u);
    EXPECT_EQ(gate.waitingFrom(flood), 2);
    // Another address still gets in; a place of the flood's frees one.
    EXPECT_NE(gate.admit(QStringLiteral("127.0.0.10"), pairs[3].mine()), 0u);
    EXPECT_TRUE(gate.leave(first));
    EXPECT_EQ(gate.waitingFrom(flood), 1);
}
