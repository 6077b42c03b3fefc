#pragma once
// The cut-out key points as the viewer draws them: the value of one key
// frame and the descriptor the cut-out controller fills for a viewer.

#include <QMutex>
#include <QString>
#include <QVector>

struct CutoutKeyPoint {
    QString strTc;
    float x = 0, y = 0;
    float zoom = 0;
    bool bValid = false;
    float stillX = -1, stillY = -1, stillZoom = -1;
    bool bStillFlag = false;
    bool bHasStill = false;
};

struct CutoutKeyPointsDescriptor {
    QVector<CutoutKeyPoint> *pPaintList = nullptr;
    bool bChanged = false;
    int iWidth = 0, iHeight = 0;  // source picture the points are given in
    QMutex *pMutex = nullptr;
    int iViewWidth = 0, iViewHeight = 0;  // set by the viewer
    bool bSelPoint = false;
    int iSelX = 0, iSelY = 0;
    bool bLive = false;
};
