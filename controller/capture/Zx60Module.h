#pragma once
// Stand-in of the codec-card capture module until the card stack exists: it
// reports the cards the controller is configured for (by default two boards,
// 0 and 1, eight capture channels) and captures nothing.

struct CaptureCardInfo {
    int cardCount = 0;
    int channelCount = 0;
    int board1 = 0;
    int board2 = 0;
    int status = 0;  // 0 success, -1 failure
};

// Receiver of converted pictures and user bits from the capture threads.
class Zx60Delegate {
public:
    virtual void onOpen() {}
    virtual void onUserBits(int index, int tc, int userBits)
    {
        (void)index;
        (void)tc;
        (void)userBits;
    }
    virtual void onFrame(int index, int width, int height, const unsigned char *data)
    {
        (void)index;
        (void)width;
        (void)height;
        (void)data;
    }
    virtual void onClose() {}
};

class Zx60Module {
public:
    static Zx60Module *instance();
    static Zx60Module *create();
    static void destroy();
    int init(CaptureCardInfo *info);
    // The cards the next init reports.
    static void configureCards(int count, int board1, int board2);
    int channelCount() const { return 0; }  // no channel captures yet

private:
    Zx60Module() = default;
};
