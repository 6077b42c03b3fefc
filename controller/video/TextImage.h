#pragma once
// The overlay images of a viewer: transparent ARGB32 pictures with their own
// painter, and a flag that the picture was redrawn and must be composed again.

#include <QImage>
#include <QPainter>

#include "CutoutKeyPoint.h"

class TextImage {
public:
    TextImage() = default;
    TextImage(int width, int height);
    TextImage(const TextImage &) = delete;
    TextImage &operator=(const TextImage &) = delete;
    TextImage &operator=(TextImage &&other);
    ~TextImage();

    // The record indicator, red or grey, at the top-left.
    void drawRecIndicator(bool red);

    int width = 0;
    int height = 0;
    QImage image;
    QPainter painter;  // active on image while the holder has one
    bool m_bChanged = false;
};

class KeyPointImage : public TextImage {
public:
    KeyPointImage() = default;
    KeyPointImage(int w, int h) : TextImage(w, h) {}
    KeyPointImage &operator=(KeyPointImage &&other)
    {
        TextImage::operator=(std::move(other));
        return *this;
    }

    void clear();
    // Redraws the path and markers of the key points when the list changed.
    void drawKeyPoints(const CutoutKeyPointsDescriptor &desc);
};
