// One spelling for the slice data writers over the writing coders and their
// counting twins, so that both kinds of slice data writer run the same code.
#pragma once

#include "AvcMbRecord.h"
#include "CAvcCabacWriter.h"
#include "CAvcCabacWriter_BCE.h"
#include "CAvcCavlcWriter.h"
#include "CAvcCavlcWriter_BCE.h"

namespace tvcore {
namespace coderops {

// CAVLC: writing.
inline void Bits(CAvcCavlcWriter& c, uint32_t v, int n) { c.PutBits(v, n); }
inline void Ue(CAvcCavlcWriter& c, uint32_t v) { c.WriteUe(v); }
inline void Se(CAvcCavlcWriter& c, int32_t v) { c.WriteSe(v); }
inline void MbTypeP(CAvcCavlcWriter& c, const MbCodingRecord& mb) { c.WriteMbTypeP(mb); }
inline void MbTypeB(CAvcCavlcWriter& c, const MbCodingRecord& mb) { c.WriteMbTypeB(mb); }
inline void SubMbTypesP(CAvcCavlcWriter& c, const uint8_t* codes) { c.WriteSubMbTypesP(codes); }
inline void SubMbTypesB(CAvcCavlcWriter& c, const uint8_t* codes) { c.WriteSubMbTypesB(codes); }
inline void Mvd(CAvcCavlcWriter& c, const AvcMvEntry& e) { c.WriteMvd(e); }
inline void RefIdx16x16(CAvcCavlcWriter& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx(l, f, r, n); }
inline void RefIdx16x8(CAvcCavlcWriter& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx16x8(l, f, r, n); }
inline void RefIdx8x16(CAvcCavlcWriter& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx8x16(l, f, r, n); }
inline void RefIdx8x8(CAvcCavlcWriter& c, int l, const uint8_t* s, const int16_t* r, int n)
{
    c.WriteRefIdx8x8(l, s, r, n);
}
inline void Luma8x8(CAvcCavlcWriter& c, const int32_t* x, uint8_t* l, uint8_t* t) { c.WriteLuma8x8Block(x, l, t); }
inline void LumaDc(CAvcCavlcWriter& c, const int32_t* x, int nA, int nB) { c.WriteLumaDcBlock(x, 0, 16, nA, nB); }
inline void ChromaDc(CAvcCavlcWriter& c, const int32_t* x) { c.WriteChromaDcBlock(x); }
inline void ChromaDc422(CAvcCavlcWriter& c, const int32_t* x) { c.WriteChromaDcBlock422(x); }
inline void Block4x4(CAvcCavlcWriter& c, const int32_t* x, int s, int m, uint8_t* l, uint8_t* t)
{
    c.WriteBlock4x4(x, s, m, l, t);
}
inline void EndOfLoop(CAvcCavlcWriter& c) { c.FlushBits(); }
inline int32_t Pending(const CAvcCavlcWriter& c) { return c.pendingCount; }
inline void Empty(CAvcCavlcWriter& c)
{
    c.pendingBits = 0;
    c.pendingCount = 0;
}

// CAVLC: counting.
inline void Bits(CAvcCavlcWriter_BCE& c, uint32_t, int n) { c.CountBits(n); }
inline void Ue(CAvcCavlcWriter_BCE& c, uint32_t v) { c.CountUe(v); }
inline void Se(CAvcCavlcWriter_BCE& c, int32_t v) { c.CountSe(v); }
inline void MbTypeP(CAvcCavlcWriter_BCE& c, const MbCodingRecord& mb) { c.CountMbTypeP(mb); }
inline void MbTypeB(CAvcCavlcWriter_BCE& c, const MbCodingRecord& mb) { c.CountMbTypeB(mb); }
inline void SubMbTypesP(CAvcCavlcWriter_BCE& c, const uint8_t* codes) { c.CountSubMbTypesP(codes); }
inline void SubMbTypesB(CAvcCavlcWriter_BCE& c, const uint8_t* codes) { c.CountSubMbTypesB(codes); }
inline void Mvd(CAvcCavlcWriter_BCE& c, const AvcMvEntry& e) { c.CountMvd(e); }
inline void RefIdx16x16(CAvcCavlcWriter_BCE& c, int l, int f, const int16_t* r, int n)
{
    c.CountRefIdx16x16(l, f, r, n);
}
inline void RefIdx16x8(CAvcCavlcWriter_BCE& c, int l, int f, const int16_t* r, int n) { c.CountRefIdx16x8(l, f, r, n); }
inline void RefIdx8x16(CAvcCavlcWriter_BCE& c, int l, int f, const int16_t* r, int n) { c.CountRefIdx8x16(l, f, r, n); }
inline void RefIdx8x8(CAvcCavlcWriter_BCE& c, int l, const uint8_t* s, const int16_t* r, int n)
{
    c.CountRefIdx8x8(l, s, r, n);
}
inline void Luma8x8(CAvcCavlcWriter_BCE& c, const int32_t* x, uint8_t* l, uint8_t* t) { c.CountLuma8x8(x, l, t); }
inline void LumaDc(CAvcCavlcWriter_BCE& c, const int32_t* x, int nA, int nB) { c.CountBlock(x, 0, 16, nA, nB); }
inline void ChromaDc(CAvcCavlcWriter_BCE& c, const int32_t* x) { c.CountChromaDc2x2(x); }
inline void ChromaDc422(CAvcCavlcWriter_BCE& c, const int32_t* x) { c.CountChromaDc2x4(x); }
inline void Block4x4(CAvcCavlcWriter_BCE& c, const int32_t* x, int s, int m, uint8_t* l, uint8_t* t)
{
    c.CountBlockAt(x, s, m, l, t);
}
inline void EndOfLoop(CAvcCavlcWriter_BCE& c) { c.Flush(); }
inline int32_t Pending(const CAvcCavlcWriter_BCE& c) { return c.count; }
inline void Empty(CAvcCavlcWriter_BCE& c) { c.count = 0; }

// CABAC: writing.
inline uint32_t BeginSlice(CAvcCabacWriter& c, int type, int, int mbaff, const CabacSliceTables* t)
{
    return c.BeginSlice(type, mbaff, t);
}
inline void Reset(CAvcCabacWriter& c) { c.Reset(); }
inline void StartOutput(CAvcCabacWriter& c) { c.StartOutput(); }
inline void Flush(CAvcCabacWriter& c) { c.EncodeFlush(); }
inline void MbTypeIntra(CAvcCabacWriter& c, int s, int kind, const MbCodingRecord& mb)
{
    c.WriteMbTypeIntra(s, kind, mb);
}
inline void SubMbTypesP(CAvcCabacWriter& c, const uint8_t* codes) { c.WriteSubMbTypesP(codes); }
inline void SubMbTypesB(CAvcCabacWriter& c, const uint8_t* codes) { c.WriteSubMbTypesB(codes); }
inline void RefIdx16x16(CAvcCabacWriter& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx(l, f, r, n); }
inline void RefIdx16x8(CAvcCabacWriter& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx16x8(l, f, r, n); }
inline void RefIdx8x16(CAvcCabacWriter& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx8x16(l, f, r, n); }
inline void RefIdx8x8(CAvcCabacWriter& c, int l, const uint8_t* s, const int16_t* r, int n)
{
    c.WriteRefIdx8x8(l, s, r, n);
}
inline void Mvd(CAvcCabacWriter& c, const AvcMvEntry& e, int l, int b, int w, int h) { c.WriteMvd(e, l, b, w, h); }
inline void ClearMvd(CAvcCabacWriter& c, int l, int b, int w, int h) { c.ClearMvdContext(l, b, w, h); }
inline void Cbp(CAvcCabacWriter& c, int cbp, int cat) { c.WriteCodedBlockPattern(cbp, cat); }
inline int Cbp8x8(CAvcCabacWriter& c, int cbp, int b8) { return c.TestCbp8x8(cbp, b8); }
inline int CbpLuma(CAvcCabacWriter& c, int cbp) { return c.TestCbpLuma(cbp); }
inline void Transform8x8(CAvcCabacWriter& c, int f) { c.WriteTransformSize8x8Flag(f); }
inline void IntraPredMode(CAvcCabacWriter& c, int p, int m) { c.WriteIntraPredMode(p, m); }
inline void ChromaPredMode(CAvcCabacWriter& c, int m) { c.WriteIntraChromaPredMode(m); }
inline void QpDelta(CAvcCabacWriter& c, int d) { c.WriteMbQpDelta(d); }
inline void LumaDc(CAvcCabacWriter& c, const int32_t* x) { c.WriteLumaDcBlock(x, 0, 0); }
inline void ChromaDc(CAvcCabacWriter& c, const int32_t* x, int i) { c.WriteChromaDcBlock(x, i); }
inline void ChromaDc422(CAvcCabacWriter& c, const int32_t* x, int i) { c.WriteChromaDcBlock422(x, i); }
inline void Luma8x8(CAvcCabacWriter& c, const int32_t* x, int q) { c.WriteLuma8x8Block(x, 0, 0, q); }
inline void Luma4x4(CAvcCabacWriter& c, const int32_t* x, const uint32_t* nz, int ac, int q)
{
    c.WriteLuma4x4Blocks(x, nz, 0, 0, ac, q);
}
inline void ChromaAc(CAvcCabacWriter& c, const int32_t* x, const uint32_t* nz, int set)
{
    c.WriteChromaAcBlocks(x, nz, 0, 0, set);
}
inline uint32_t AllocateCabac(CAvcCabacWriter& c, const AvcSequenceParams& s) { return c.Allocate(s); }

// CABAC: counting.
inline uint32_t BeginSlice(CAvcCabacWriter_BCE& c, int type, int idc, int mbaff, const CabacSliceTables* t)
{
    return c.BeginSlice(type, idc, mbaff, t);
}
inline void Reset(CAvcCabacWriter_BCE& c) { c.Reset(); }
inline void StartOutput(CAvcCabacWriter_BCE&) {}
inline void Flush(CAvcCabacWriter_BCE& c) { c.Finish(); }
inline void MbTypeIntra(CAvcCabacWriter_BCE& c, int s, int kind, const MbCodingRecord& mb)
{
    c.WriteIntraMbTypeSuffix(s, kind, mb);
}
inline void SubMbTypesP(CAvcCabacWriter_BCE& c, const uint8_t* codes) { c.WriteSubMbTypesP(codes); }
inline void SubMbTypesB(CAvcCabacWriter_BCE& c, const uint8_t* codes) { c.WriteSubMbTypesB(codes); }
inline void RefIdx16x16(CAvcCabacWriter_BCE& c, int l, int f, const int16_t* r, int n)
{
    c.WriteRefIdx16x16(l, f, r, n);
}
inline void RefIdx16x8(CAvcCabacWriter_BCE& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx16x8(l, f, r, n); }
inline void RefIdx8x16(CAvcCabacWriter_BCE& c, int l, int f, const int16_t* r, int n) { c.WriteRefIdx8x16(l, f, r, n); }
inline void RefIdx8x8(CAvcCabacWriter_BCE& c, int l, const uint8_t* s, const int16_t* r, int n)
{
    c.WriteRefIdx8x8(l, s, r, n);
}
inline void Mvd(CAvcCabacWriter_BCE& c, const AvcMvEntry& e, int l, int b, int w, int h) { c.WriteMvd(e, l, b, w, h); }
inline void ClearMvd(CAvcCabacWriter_BCE& c, int l, int b, int w, int h) { c.ClearMvdContext(l, b, w, h); }
inline void Cbp(CAvcCabacWriter_BCE& c, int cbp, int cat) { c.WriteCbp(0, cbp, cat); }
inline int Cbp8x8(CAvcCabacWriter_BCE& c, int cbp, int b8) { return c.Luma8x8Coded(cbp, b8); }
inline int CbpLuma(CAvcCabacWriter_BCE& c, int cbp) { return c.LumaCbpBits(cbp); }
inline void Transform8x8(CAvcCabacWriter_BCE& c, int f) { c.WriteTransformSize8x8Flag(f); }
inline void IntraPredMode(CAvcCabacWriter_BCE& c, int p, int m) { c.WriteIntraPredMode(p, m); }
inline void ChromaPredMode(CAvcCabacWriter_BCE& c, int m) { c.WriteChromaPredMode(m); }
inline void QpDelta(CAvcCabacWriter_BCE& c, int d) { c.WriteQpDelta(d); }
inline void LumaDc(CAvcCabacWriter_BCE& c, const int32_t* x) { c.WriteLumaDc(x); }
inline void ChromaDc(CAvcCabacWriter_BCE& c, const int32_t* x, int i) { c.WriteChromaDc2x2(x, i); }
inline void ChromaDc422(CAvcCabacWriter_BCE& c, const int32_t* x, int i) { c.WriteChromaDc2x4(x, i); }
inline void Luma8x8(CAvcCabacWriter_BCE& c, const int32_t* x, int q) { c.WriteResidual8x8(x, q); }
inline void Luma4x4(CAvcCabacWriter_BCE& c, const int32_t* x, const uint32_t* nz, int ac, int q)
{
    c.WriteResidual4x4Quad(x, nz, ac, q);
}
inline void ChromaAc(CAvcCabacWriter_BCE& c, const int32_t* x, const uint32_t* nz, int set)
{
    c.WriteChromaAcQuad(x, nz, set);
}
inline uint32_t AllocateCabac(CAvcCabacWriter_BCE& c, const AvcSequenceParams& s) { return c.Init(s); }

} // namespace coderops
} // namespace tvcore
