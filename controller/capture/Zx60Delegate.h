#pragma once
// What the card input hands its owner: the status of the card search and the
// frames of each input.

// Filled by Zx60Module::init. Board numbers are written only for the cards
// found.
struct Zx60InitStatus {
    int cardCount = 0;
    int inputCount = 0;
    int boardNo0 = 0;  // board number of the card in slot 0
    int boardNo1 = 0;  // board number of the card in slot 1
    int result = -1;   // 0 after a successful init
};

// Receiver of the frames of the card inputs. Only frameReceived is called,
// in the input's convert thread; the picture stays valid until it returns.
class Zx60Delegate {
public:
    virtual ~Zx60Delegate() = default;
    virtual void inputOpened(int index) { (void)index; }
    virtual void inputClosed(int index) { (void)index; }
    // kind 1: picture resized by the card, 4 bytes a pixel (B, G, R, unused);
    // kind 3: baseband picture, 8-bit YUV 4:2:2.
    virtual void frameReceived(int index, int width, int height, const unsigned char *pixels, int timecode,
                               int userBits, int kind)
    {
        (void)index;
        (void)width;
        (void)height;
        (void)pixels;
        (void)timecode;
        (void)userBits;
        (void)kind;
    }
    virtual void inputError(int index, int code)
    {
        (void)index;
        (void)code;
    }
};
