#include "MpxRcQpSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MpxQpConversions.h"

namespace tvcore {

namespace {

double LogStep(int q) { return std::log10(0.625 * std::pow(2.0, q / 6.0)); }
double LogBits(double b) { return std::log10(std::max(b, 1.0)); } // an empty encode counts as one bit
uint32_t U(int v) { return uint32_t(v); }
int64_t Distance(int b, int u) { return std::llabs(int64_t(U(b)) - int64_t(U(u))); }

} // namespace

void MpxRcQpSearch::Init()
{
    newStream = 0;
    bestQp = 52;
    bestDeviation = 2147483647;
    correctionDone = correctionActive = 0;
    targetBytes = budgetBytes = 0;
    reserveBytes = 0;
}

void MpxRcQpSearch::Setup(int m, int bd, int frameWidth, int target, int budget)
{
    mode = uint8_t(m);
    bitDepthOffset = uint8_t(bd);
    targetBytes = target;
    budgetBytes = budget;
    const bool wide = frameWidth == 1440 || frameWidth == 1920 || frameWidth == 2048 || frameWidth == 3840 ||
                      frameWidth == 4096;
    reserveBytes = wide ? 9216 : 5120;
    bestQp = 52;
    bestDeviation = 2147483647;
    correctionDone = correctionActive = 0;
    newStream = 1;
    status = 0;
    targetBits = target * 8;
}

void MpxRcQpSearch::ClearRows()
{
    for (int r = 0; r < kRows; ++r) {
        for (int i = 0; i < kPlaces; ++i)
            qp[r][i] = bits[r][i] = aux[r][i] = kEmpty;
        rowLast[r] = 0;
        rowThird[r] = kEmpty;
    }
}

void MpxRcQpSearch::BeginPicture(int firstTrialCount, int singleRow)
{
    if (newStream) {
        newStream = 0;
        rowBest[0] = kEmpty;
    }
    if (firstTrialCount == 0 && singleRow)
        ClearRows();
    trialCount = std::clamp(firstTrialCount, 0, kPlaces - 1);
    rowsUsable = 0;
}

uint32_t MpxRcQpSearch::AdjustTarget(uint32_t bytes, double rate) const
{
    const uint32_t scaled = uint32_t(int64_t(rate / 1250297.0 * targetBytes));
    return std::max(bytes, scaled);
}

int MpxRcQpSearch::ClosestTrial() const
{
    if (trialCount < 0)
        return -1;
    int best = 0;
    for (int i = 1; i <= std::min(trialCount, kPlaces - 1); ++i)
        if (Distance(bits[0][i], targetBits) < Distance(bits[0][best], targetBits))
            best = i;
    return best;
}

int MpxRcQpSearch::FindQp(int q) const
{
    int i = -1;
    return Tried(q, trialCount, &i) ? i : -1;
}

bool MpxRcQpSearch::Tried(int q, int upTo, int* index) const
{
    for (int i = std::min(upTo, kPlaces) - 1; i >= 0; --i)
        if (qp[0][i] == q) {
            if (index)
                *index = i;
            return true;
        }
    return false;
}

void MpxRcQpSearch::RecordTrial(int rateMode, int q, int a, int b)
{
    const int w = std::clamp(trialCount, 0, kPlaces - 1);
    qp[0][w] = q, bits[0][w] = b, aux[0][w] = a;
    rowsUsable = rateMode + 1;
}

void MpxRcQpSearch::RotateRows(int flag)
{
    if (!flag)
        return;
    for (int r = kRows - 1; r >= 1; --r) {
        for (int i = 0; i < kPlaces; ++i) {
            const bool kept = i <= rowLast[r - 1];
            qp[r][i] = kept ? qp[r - 1][i] : kEmpty;
            bits[r][i] = kept ? bits[r - 1][i] : kEmpty;
            aux[r][i] = kept ? aux[r - 1][i] : kEmpty;
        }
        rowLast[r] = rowLast[r - 1];
        rowBest[r] = rowBest[r - 1];
        rowThird[r] = rowThird[r - 1];
    }
}

int MpxRcQpSearch::Finish(int w)
{
    rowLast[0] = w;
    RotateRows(w != 0);
    return 0;
}

int MpxRcQpSearch::NextQp(int rateMode, int codedQp, int modelQp, int a, int b, int& nextQp, int& nextModelQp,
                          int extendedRange, int singleRow)
{
    const uint32_t u = U(targetBits);
    const int v = extendedRange ? 101 : 51;
    const int w = std::clamp(trialCount, 0, kPlaces - 1);
    const int f = modelQp > 51 ? modelQp : codedQp;

    if (Tried(f, w)) {
        status = kFinish;
        rowLast[0] = w - 1;
        RotateRows(w != 0);
        return 0;
    }
    RecordTrial(rateMode, f, a, b);
    const uint32_t low = uint32_t(std::lround(0.95 * u));
    int& best = rowBest[0];
    if (U(b) >= low && U(b) < u) {
        best = w;
        status = kFinish;
        return Finish(w);
    }
    int G = 0;
    bool haveG = false;
    if (U(b) < u) {
        status = kModelStep;
        if (best == kEmpty) {
            best = w;
        } else {
            const bool bestOver = U(bits[0][best]) >= u;
            const int64_t shortNow = int64_t(u) - U(b), shortBest = int64_t(u) - U(bits[0][best]);
            if (bestOver || shortNow < shortBest || (shortNow <= shortBest + 100 && f < qp[0][best]))
                best = w;
        }
        if (f == -12)
            return Finish(w);
        int i;
        if (Tried(std::max(f - 1, -12), w, &i) && U(bits[0][i]) > u)
            return Finish(w);
    } else {
        status = kModelStep;
        if (w == 0 || best == kEmpty) {
            best = w;
        } else if (U(b) < U(bits[0][best]) || (U(b) <= U(bits[0][best]) + 100 && f > qp[0][best])) {
            best = w;
        }
        if (f == v)
            return Finish(w);
        int i;
        if (Tried(std::max(f + 1, -12), w, &i) && U(bits[0][i]) < u) {
            G = std::min(f + 1, v);
            haveG = true;
        }
    }

    if (!haveG) {
        rowLast[0] = w;
        status = kContinue;
        double N = 0, M = 0;
        G = LineQp(w, f, b, v, singleRow, N, M);
        auto p = [&](int Q) { return std::pow(10.0, N + M * LogStep(Q)); };
        auto adjust = [&](int& g, bool under) {
            if (under) {
                if (p(std::max(g - 1, -12)) < 0.98 * u)
                    g -= 1;
            } else {
                while (g < v && Tried(g, w + 1))
                    ++g;
            }
            g = std::clamp(g, -12, v);
        };
        if (G == f) {
            adjust(G, U(b) < u);
            if (G == f)
                return Finish(w);
        } else if (Tried(G, w + 1)) {
            int k = 0;
            for (int i = 1; i <= w; ++i)
                if (Distance(bits[0][i], targetBits) < Distance(bits[0][k], targetBits))
                    k = i;
            G = qp[0][k];
            adjust(G, U(bits[0][k]) < u);
            if (G == f)
                return Finish(w);
        }
        if (w >= 51)
            return Finish(w);
        qp[0][w + 1] = G;
    }

    nextQp = std::min(G, 51);
    nextModelQp = G;
    if (w == 0 || G != qp[0][w - 1]) {
        trialCount = w + 1;
        return 1;
    }
    rowLast[0] = w;
    RotateRows(1);
    trialCount = 0;
    return 2;
}

int MpxRcQpSearch::LineQp(int w, int f, int b, int v, int singleRow, double& N, double& M) const
{
    const uint32_t u = U(targetBits);
    const int J = singleRow ? 1 : std::min(rowsUsable, 3);
    // Partner trial for the line.
    int pq = 0, pb = 0;
    bool partner = false;
    int64_t nearest = 0;
    for (int i = 0; i < w; ++i) {
        if (qp[0][i] == f || bits[0][i] == b || qp[0][i] == kEmpty)
            continue;
        const int64_t d = Distance(bits[0][i], targetBits);
        if (!partner || d <= nearest) {
            partner = true, nearest = d, pq = qp[0][i], pb = bits[0][i];
        }
    }
    for (int r = 1; r < J && !partner; ++r)
        for (int i = std::min(rowLast[r], kPlaces - 1); i >= 0 && !partner; --i)
            if (qp[r][i] != kEmpty && qp[r][i] != f && bits[r][i] != b)
                partner = true, pq = qp[r][i], pb = bits[r][i];
    M = -1.0;
    if (partner && ((pq < f && pb > b) || (pq > f && pb < b)))
        M = (LogBits(pq < f ? pb : b) - LogBits(pq < f ? b : pb)) /
            (LogStep(std::min(pq, f)) - LogStep(std::max(pq, f)));
    M = std::clamp(M, -50.0, -0.02);
    N = LogBits(b) - M * LogStep(f);
    double step = std::pow(10.0, (LogBits(0.95 * u) - N) / M);
    step = std::clamp(step, 0.15625, 0.625 * std::pow(2.0, v / 6.0));
    return std::clamp(int(std::floor(6.0 * std::log(step / 0.625) / std::log(2.0) + 0.5)), -12, v);
}

int MpxRcQpSearch::PredictQp(int& outQp, int& outModelQp, int qpInUse, int extendedRange, int singleRow)
{
    const int w = std::clamp(trialCount, 0, kPlaces - 1);
    const int v = extendedRange ? 101 : 51;
    double N = 0, M = 0;
    const int G = LineQp(w, qp[0][w], bits[0][w], v, singleRow, N, M);
    status = G == qpInUse || trialCount > 50 ? kFinish : kContinue;
    if (status != kFinish && w + 1 < kPlaces)
        qp[0][w + 1] = G;
    outQp = std::min(G, 51);
    outModelQp = G;
    return outQp;
}

int MpxRcQpSearch::CorrectSize(int q, double rate, int c, int n, int& outQp)
{
    if (correctionDone) {
        bestQp = 52;
        bestDeviation = 2147483647;
        correctionDone = correctionActive = 0;
        return 0;
    }
    const int e = targetBytes;
    const double r = e > 0 ? double(c) / e : 0.0;
    double k;
    if (c <= e)
        k = 1.2;
    else if (mode == 2)
        k = rate <= 50000000 && r <= 1.2 ? 2.1 * r - 0.9 : 0.5 * r + 1;
    else
        k = r < 1.25 ? 2.1 * r - 0.9 : 0.7 * r + 0.8;
    const int C = e > 0 ? MpxStepRatioToQp(c * std::pow(2.0, q / 6.0) * k / e, 51, bitDepthOffset) : 51;
    int o = q - 1;
    if (C < q || c >= e)
        o = c > e && q >= C ? q + 1 : C;
    o = std::max(o, q - (mode == 2 ? 15 : 18));
    const int P = e == 0 ? 51 : std::clamp(o, -6 * int(bitDepthOffset), 51);
    if (c > e) {
        if (bestQp <= 51) {
            if (n < 4 && bestQp != 0 && bestQp != q + 1) {
                outQp = bestQp - 1;
            } else {
                outQp = bestQp;
                correctionDone = 1;
            }
            correctionActive = 1;
            return 1;
        }
        if (!(q == 51 && P == 51)) {
            outQp = P;
            correctionActive = 1;
            return 1;
        }
    } else if (e - c < bestDeviation) {
        bestQp = q;
        bestDeviation = e - c;
        outQp = P;
        correctionActive = 0;
        return 1;
    }
    bestQp = 52;
    bestDeviation = 2147483647;
    correctionDone = 0;
    return 0;
}

} // namespace tvcore
