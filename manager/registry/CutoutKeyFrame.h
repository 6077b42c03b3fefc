#pragma once
// One key frame of a clip's cut-out window.

struct CutoutKeyFrame {
    int frame = 0;
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    bool stillIn = false;
    bool stillOut = false;
    float stillX = 0.f;
    float stillY = 0.f;
    float stillZ = 0.f;
};
