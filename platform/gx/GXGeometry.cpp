// Vertex formats, descriptors, arrays, immediate mode and display lists:
// the CPU side writes commands; the processor side changes the vertex
// pipeline's state when they run.
#include "platform/gx/GXGeometry.h"

#include <cstring>

#include "platform/gx/GXRecorder.h"
#include "platform/gx/GXVertexUnit.h"
#include "platform/gx/gx.h"

namespace {

// The normal/binormal/tangent attribute is the normal with three vectors.
u32 AttrSlotOf(GXAttr attr) { return attr == GX_VA_NBT ? GX_VA_NRM : attr; }

struct AttrFmtPayload {
  u32 format, attr, count, type;
  u8 frac;
};
// Indexes the tables unchecked: GXSetVtxAttrFmt has already dropped formats and slots out of
// range.
void ExecAttrFmt(const AttrFmtPayload& p) {
  GXVertexUnit().format[p.format][p.attr] = {static_cast<u8>(p.count), static_cast<u8>(p.type), p.frac};
}

struct DescPayload {
  u32 attr;
  GXAttrType type;
};
void ExecDesc(const DescPayload& p) { GXVertexUnit().desc[p.attr] = p.type; }
// The payload is ignored; every attribute becomes absent, so each one a vertex carries must be
// described again afterwards.
void ExecClearDesc(const DescPayload&) {
  for (GXAttrType& d : GXVertexUnit().desc) d = GX_NONE;
}

struct ArrayPayload {
  u32 attr;
  // Only the address travels with the command, not the array's contents.
  const u8* base;
  u32 stride;
};
void ExecArray(const ArrayPayload& p) {
  GXVertexUnit().arrayBase[p.attr] = p.base;
  GXVertexUnit().arrayStride[p.attr] = p.stride;
}

struct CallPayload {
  const void* list;
  u32 size;
};
void ExecCallDisplayList(const CallPayload& p) {
  // A called list stays in place until the frame it belongs to is drawn.
  GXMemorySource source(p.list, p.size, true);
  // Runs the whole list inside this one command, before the next one of the calling stream.
  // Breakpoints are tested only between commands of the ring, so the processor does not stop
  // partway through a list. It ends when the list's bytes run out or a command in it fails.
  GXHostExecute(source);
}

// The display list being recorded (CPU side).
u8* gList = nullptr;
// Kept here as well as in the redirect, because the padding is checked against it after the
// redirect has ended.
u32 gListCapacity = 0;

void WriteBE16(u8* out, u16 v) {
  out[0] = static_cast<u8>(v >> 8);
  out[1] = static_cast<u8>(v);
}

void WriteBE32(u8* out, u32 v) {
  out[0] = static_cast<u8>(v >> 24);
  out[1] = static_cast<u8>(v >> 16);
  out[2] = static_cast<u8>(v >> 8);
  out[3] = static_cast<u8>(v);
}

// Sends the bit pattern, not a converted number: 1.0 goes out as 3F 80 00 00.
void WriteF32(u8* out, f32 v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  WriteBE32(out, bits);
}

}  // namespace

// ---- Formats, descriptors and arrays --------------------------------------

void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, u8 frac) {
  GXRecord("GXSetVtxAttrFmt", format, attr, count, type, frac);
  const u32 slot = AttrSlotOf(attr);
  // The check comes after the mapping because GX_VA_NBT (25) is itself no slot; it has become the
  // normal's slot 10 by now. Anything else out of range is dropped without a command.
  if (format > GX_VTXFMT7 || slot >= GX_NUM_ATTRS) return;
  // The normal/binormal/tangent attribute always has three vectors.
  const u32 n = attr == GX_VA_NBT ? u32{GX_NRM_NBT} : u32{count};
  GXHostPut<AttrFmtPayload, ExecAttrFmt>({format, slot, n, type, frac});
}

void GXClearVtxDesc() {
  GXRecord("GXClearVtxDesc");
  GXHostPut<DescPayload, ExecClearDesc>({0, GX_NONE});
}

// GX_VA_NRM and GX_VA_NBT set the same slot, so the later of the two calls decides how the normal
// is sent.
void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
  GXRecord("GXSetVtxDesc", attr, type);
  const u32 slot = AttrSlotOf(attr);
  if (slot >= GX_NUM_ATTRS || type > GX_INDEX16) return;
  GXHostPut<DescPayload, ExecDesc>({slot, type});
}

// The stride is in a u8, so array elements lie at most 255 bytes apart.
void GXSetArray(GXAttr attr, const void* base, u8 stride) {
  GXRecord("GXSetArray", attr, base, stride);
  const u32 slot = AttrSlotOf(attr);
  if (slot >= GX_NUM_ATTRS) return;
  GXHostPut<ArrayPayload, ExecArray>({slot, static_cast<const u8*>(base), stride});
}

// Processed vertices are cached only within one primitive.
void GXInvalidateVtxCache() { GXRecord("GXInvalidateVtxCache"); }

// ---- Immediate mode -------------------------------------------------------

void GXBegin(GXPrimitive type, GXVtxFmt format, u16 vertexCount) {
  GXRecord("GXBegin", type, format, vertexCount);
  u8 header[3];
  // Triangles (0x90) in format 3 give 0x93; a count of 300 then follows as 01 2C.
  header[0] = static_cast<u8>((type & 0xF8) | (format & 7));
  WriteBE16(header + 1, vertexCount);
  GXHostWriteSmall(header, 3);
}

// Nothing goes into the stream: the reader finds the primitive's end from the count given to
// GXBegin. The writes in between must supply exactly the bytes that many vertices take, or later
// commands are read out of step.
void GXEnd() { GXRecord("GXEnd"); }

// The width must match the descriptor (GX_INDEX8 here, GX_INDEX16 for the next one); nothing in
// the stream marks which was written.
void GXWriteIndex8(u8 index) {
  GXRecord("GXWriteIndex8", index);
  GXHostWriteSmall(&index, 1);
}

void GXWriteIndex16(u16 index) {
  GXRecord("GXWriteIndex16", index);
  u8 b[2];
  WriteBE16(b, index);
  GXHostWriteSmall(b, 2);
}

void GXWriteF32x2(f32 a, f32 b) {
  GXRecord("GXWriteF32x2", a, b);
  u8 out[8];
  WriteF32(out, a);
  WriteF32(out + 4, b);
  GXHostWriteSmall(out, 8);
}

void GXWriteF32x3(f32 a, f32 b, f32 c) {
  GXRecord("GXWriteF32x3", a, b, c);
  u8 out[12];
  WriteF32(out, a);
  WriteF32(out + 4, b);
  WriteF32(out + 8, c);
  GXHostWriteSmall(out, 12);
}

void GXWriteU16x2(u16 a, u16 b) {
  GXRecord("GXWriteU16x2", a, b);
  u8 out[4];
  WriteBE16(out, a);
  WriteBE16(out + 2, b);
  GXHostWriteSmall(out, 4);
}

void GXWriteU16x3(u16 a, u16 b, u16 c) {
  GXRecord("GXWriteU16x3", a, b, c);
  u8 out[6];
  WriteBE16(out, a);
  WriteBE16(out + 2, b);
  WriteBE16(out + 4, c);
  GXHostWriteSmall(out, 6);
}

void GXWriteRGBA8(u32 rgba) {
  GXRecord("GXWriteRGBA8", rgba);
  u8 out[4];
  // 0x11223344 goes out as 11 22 33 44, red first.
  WriteBE32(out, rgba);
  GXHostWriteSmall(out, 4);
}

// ---- Display lists --------------------------------------------------------

void GXBeginDisplayList(void* list, u32 size) {
  GXRecord("GXBeginDisplayList", list, size);
  gList = static_cast<u8*>(list);
  gListCapacity = size;
  // From here on state setters are recorded too, and take effect only when the list is called.
  // There is one redirect, so recordings cannot nest.
  GXHostBeginRedirect(list, size);
}

u32 GXEndDisplayList() {
  GXRecord("GXEndDisplayList");
  bool overflowed = false;
  const u32 used = GXHostEndRedirect(&overflowed);
  // 33 bytes used round up to 64, while 32 stay 32.
  const u32 padded = (used + 31) & ~31u;
  u8* list = gList;
  const u32 capacity = gListCapacity;
  // Forgotten even on failure, so a second end without a begin returns 0.
  gList = nullptr;
  gListCapacity = 0;
  // The padding must fit as well: 33 bytes in a list of 40 fail, since 64 are needed. An empty
  // list also gives 0, which GXCallDisplayList ignores.
  if (overflowed || padded > capacity || list == nullptr) return 0;
  // The caller passes the padded size on, so the tail is run too and must hold harmless commands
  // instead of old bytes.
  std::memset(list + used, GX_CMD_NOP, padded - used);
  return padded;
}

void GXCallDisplayList(const void* list, u32 size) {
  GXRecord("GXCallDisplayList", list, size);
  if (list == nullptr || size == 0) return;
  // Only the pointer and size are sent, so the list's memory must not be reused until the
  // processor has drawn from it.
  GXHostPut<CallPayload, ExecCallDisplayList>({list, size});
}

void GXResetWriteGatherPipe() { GXRecord("GXResetWriteGatherPipe"); }
