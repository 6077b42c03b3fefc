// The QP search of fixed-size intra pictures by trial encoding: a line
// through log bits over log step from two trials (of this picture or the
// ones before) predicts the QP of 95 % of the target.
#pragma once

#include <cstdint>

namespace tvcore {

class MpxRcQpSearch {
public:
    static constexpr int kPlaces = 52, kRows = 3, kEmpty = -999;
    enum : int { kContinue = 999, kFinish = 9999, kModelStep = 99999 };

    void Init();
    void Setup(int mode, int bitDepthOffset, int frameWidth, int targetBytes, int budgetBytes);
    void BeginPicture(int firstTrialCount, int singleRow);
    // 1: encode again at nextQp; 0: the current encode is the result; 2:
    // the previous trial's encode is the result.
    int NextQp(int rateMode, int codedQp, int modelQp, int aux, int bits, int& nextQp, int& nextModelQp,
               int extendedRange, int singleRow);
    // The line's QP for the trial recorded at trialCount, without the
    // acceptance and under/over rules of NextQp.
    int PredictQp(int& outQp, int& outModelQp, int qpInUse, int extendedRange, int singleRow);
    uint32_t AdjustTarget(uint32_t bytes, double rate) const;
    int ClosestTrial() const;
    int FindQp(int qp) const;
    void RecordTrial(int rateMode, int qp, int aux, int bits);
    int CorrectSize(int qp, double rate, int bytes, int passes, int& outQp);
    void RotateRows(int flag);
    void ClearRows();

    int targetBytes = 0, budgetBytes = 0;
    uint8_t mode = 0, bitDepthOffset = 0;
    uint16_t reserveBytes = 0;
    int bestDeviation = 2147483647;
    int bestQp = 52; // an int: QPs of 10-bit pictures go down to -12
    uint8_t correctionDone = 0, correctionActive = 0;
    int newStream = 0, status = 0;
    int qp[kRows][kPlaces], bits[kRows][kPlaces], aux[kRows][kPlaces];
    int rowThird[kRows] = {kEmpty, kEmpty, kEmpty}, rowLast[kRows] = {}, rowBest[kRows] = {kEmpty, kEmpty, kEmpty};
    int trialCount = 0, targetBits = 0, rowsUsable = 0;

    MpxRcQpSearch() { ClearRows(); }

private:
    bool Tried(int q, int upTo, int* index = nullptr) const; // trials 0..upTo-1 of row 0, newest first
    int Finish(int w);
    // The QP on the line through the trial (f, b) and its partner (step 6).
    int LineQp(int w, int f, int b, int v, int singleRow, double& N, double& M) const;
};

} // namespace tvcore
