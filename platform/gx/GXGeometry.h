// Vertex formats and descriptors, vertex arrays, immediate-mode primitives
// and display lists.
//
// A vertex is sent as its attributes in descriptor order: matrix indices,
// position, normal (or normal/binormal/tangent), colour 0, colour 1, texture
// coordinates 0-7. Each attribute is either absent, direct (its components
// in the command stream, most significant byte first) or an 8- or 16-bit
// index into the array set with GXSetArray. Arrays are read in the host's
// byte order, as the program wrote them.
#pragma once

#include "platform/gx/GXTypes.h"

enum GXAttr : u32 {
  GX_VA_PNMTXIDX = 0,
  GX_VA_TEX0MTXIDX = 1,
  GX_VA_TEX7MTXIDX = 8,
  GX_VA_POS = 9,
  GX_VA_NRM = 10,
  GX_VA_CLR0 = 11,
  GX_VA_CLR1 = 12,
  GX_VA_TEX0 = 13,
  GX_VA_TEX1 = 14,
  GX_VA_TEX2 = 15,
  GX_VA_TEX3 = 16,
  GX_VA_TEX4 = 17,
  GX_VA_TEX5 = 18,
  GX_VA_TEX6 = 19,
  GX_VA_TEX7 = 20,
  GX_VA_NBT = 25,  // normal, binormal, tangent: shares the normal's place
};

enum GXAttrType : u32 {
  GX_NONE = 0,
  GX_DIRECT = 1,
  GX_INDEX8 = 2,
  GX_INDEX16 = 3,
};

enum GXVtxFmt : u32 {
  GX_VTXFMT0 = 0,
  GX_VTXFMT1 = 1,
  GX_VTXFMT2 = 2,
  GX_VTXFMT3 = 3,
  GX_VTXFMT4 = 4,
  GX_VTXFMT5 = 5,
  GX_VTXFMT6 = 6,
  GX_VTXFMT7 = 7,
};

// Component counts (by attribute kind).
enum GXCompCnt : u32 {
  GX_POS_XY = 0,
  GX_POS_XYZ = 1,
  GX_NRM_XYZ = 0,
  GX_NRM_NBT = 1,
  GX_CLR_RGB = 0,
  GX_CLR_RGBA = 1,
  GX_TEX_S = 0,
  GX_TEX_ST = 1,
};

// Component types: numbers for positions, normals and texture coordinates,
// packings for colours.
enum GXCompType : u32 {
  GX_U8 = 0,
  GX_S8 = 1,
  GX_U16 = 2,
  GX_S16 = 3,
  GX_F32 = 4,
  GX_RGB565 = 0,
  GX_RGB8 = 1,
  GX_RGBX8 = 2,
  GX_RGBA4 = 3,
  GX_RGBA6 = 4,
  GX_RGBA8 = 5,
};

// Primitive opcodes; the vertex format goes in the low three bits.
enum GXPrimitive : u32 {
  GX_QUADS = 0x80,
  GX_TRIANGLES = 0x90,
  GX_TRIANGLESTRIP = 0x98,
  GX_TRIANGLEFAN = 0xA0,
  GX_LINES = 0xA8,
  GX_LINESTRIP = 0xB0,
  GX_POINTS = 0xB8,
};

// ---- Formats, descriptors and arrays --------------------------------------
// frac: fraction bits of integer components (a U16 with 0 is whole units).
void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, u8 frac);
void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetArray(GXAttr attr, const void* base, u8 stride);
void GXInvalidateVtxCache();

// ---- Immediate mode -------------------------------------------------------
// GXBegin writes the primitive header; the vertices follow through the
// write calls below, attribute by attribute in descriptor order; GXEnd
// closes the primitive.
void GXBegin(GXPrimitive type, GXVtxFmt format, u16 vertexCount);
void GXEnd();
void GXWriteIndex8(u8 index);
void GXWriteIndex16(u16 index);
void GXWriteF32x2(f32 a, f32 b);
void GXWriteF32x3(f32 a, f32 b, f32 c);
void GXWriteU16x2(u16 a, u16 b);
void GXWriteU16x3(u16 a, u16 b, u16 c);
// A colour packed as 0xRRGGBBAA (written as bytes R, G, B, A).
void GXWriteRGBA8(u32 rgba);

// ---- Display lists --------------------------------------------------------
// Between GXBeginDisplayList and GXEndDisplayList commands are recorded into
// the list instead of being sent. The list must be 32-byte aligned.
// GXEndDisplayList pads with no-ops to a multiple of 32 bytes and returns
// the size, or 0 when the commands did not fit.
void GXBeginDisplayList(void* list, u32 size);
u32 GXEndDisplayList();
// Runs the first `size` bytes of a list (in order with the other commands).
void GXCallDisplayList(const void* list, u32 size);
// The write-gather pipe has no state of its own on the host.
void GXResetWriteGatherPipe();
