// Texture palettes: unpacking a palette image into headers with pointers,
// and reading palette files from the disc.
#include "platform/tex/texPalette.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/dvd/dvd.h"
#include "platform/gx/GXTexture.h"

namespace {

// Turns a big-endian palette image into host headers whose data pointers lead into that same
// image. Unpack checks the table, then has ReadImageHeader and ReadClutHeader check and convert
// what each entry refers to; one bad entry rejects the whole image. TEXUnpackPalette leaves the
// image with the caller, while TEXGetPalette reads a file into its own buffer and hands that to
// the block once unpacking succeeds. These sizes are those of the stored records, not of the host
// structs, which hold pointers.
constexpr u32 kTableEntryBytes = 8;
constexpr u32 kImageHeaderBytes = 36;
constexpr u32 kClutHeaderBytes = 12;

// The palette with the headers it points to and, when read from the disc,
// the bytes it was read into.
struct PaletteBlock : TEXPalette {
  std::vector<TEXDescriptor> descriptors;
  std::vector<TEXHeader> headers;
  std::vector<CLUTHeader> cluts;
  // Null for a caller's image, so freeing the palette leaves that image alone.
  u8* owned = nullptr;

  // The alignment must match the one given to operator new[] in TEXGetPalette.
  ~PaletteBlock() { ::operator delete[](owned, std::align_val_t{32}); }
};

u16 BE16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
u32 BE32(const u8* p) { return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3]; }

// [offset, offset + length) inside an image of `size` bytes.
bool Inside(u32 offset, u64 length, u32 size) { return offset <= size && length <= u64{size} - offset; }

// Bytes of levels 0 .. maxLod of a width x height image (0: unknown format).
u64 ImageBytes(u32 format, u32 width, u32 height, u32 maxLod) {
  u64 total = 0;
  for (u32 level = 0; level <= maxLod; ++level) {
    const u32 bytes = GXTexLevelSize(format, width, height);
    if (bytes == 0) return 0;
    total += bytes;
    // Each level halves both sides but never below 1: 8x2 is followed by 4x1, then 2x1.
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
  return total;
}

bool ReadImageHeader(u8* image, u32 size, u32 offset, TEXHeader* h) {
  // Offset 0 is refused here, since each texture needs an image header; only a palette may be
  // absent.
  if (offset == 0 || !Inside(offset, kImageHeaderBytes, size)) return false;
  u8* p = image + offset;
  h->height = BE16(p);
  h->width = BE16(p + 2);
  h->format = BE32(p + 4);
  const u32 dataOffset = BE32(p + 8);
  h->wrapS = BE32(p + 12);
  h->wrapT = BE32(p + 16);
  h->minFilter = BE32(p + 20);
  h->magFilter = BE32(p + 24);
  const u32 bias = BE32(p + 28);
  // Copies the bits, already in host order, into the float without a numeric conversion.
  std::memcpy(&h->LODBias, &bias, 4);
  h->edgeLODEnable = p[32];
  h->minLOD = p[33];
  h->maxLOD = p[34];
  if (h->width == 0 || h->height == 0) return false;
  const u64 bytes = ImageBytes(h->format, h->width, h->height, h->maxLOD);
  if (bytes == 0 || !Inside(dataOffset, bytes, size)) return false;
  h->data = image + dataOffset;
  // The mark is written into the image itself, which must therefore be writable.
  p[35] = 1;
  h->unpacked = 1;
  return true;
}

bool ReadClutHeader(u8* image, u32 size, u32 offset, CLUTHeader* c) {
  if (!Inside(offset, kClutHeaderBytes, size)) return false;
  u8* p = image + offset;
  c->numEntries = BE16(p);
  c->pad = p[3];
  c->format = BE32(p + 4);
  const u32 dataOffset = BE32(p + 8);
  // An entry takes two bytes, so 256 entries need 512 bytes from dataOffset.
  if (!Inside(dataOffset, u64{c->numEntries} * 2, size)) return false;
  c->data = image + dataOffset;
  p[2] = 1;
  c->unpacked = 1;
  return true;
}

PaletteBlock* Unpack(u8* image, u32 size) {
  if (image == nullptr || size < 12 || BE32(image) != TEX_PALETTE_VERSION) return nullptr;
  const u32 count = BE32(image + 4);
  const u32 table = BE32(image + 8);
  if (!Inside(table, u64{count} * kTableEntryBytes, size)) return nullptr;
  auto* block = new PaletteBlock;
  block->versionNumber = TEX_PALETTE_VERSION;
  block->numDescriptors = count;
  // Sized once, before any address is taken: growing these vectors later would leave the
  // descriptors' pointers dangling.
  block->descriptors.resize(count);
  block->headers.resize(count);
  block->cluts.resize(count);
  for (u32 i = 0; i < count; ++i) {
    const u8* entry = image + table + i * kTableEntryBytes;
    const u32 clutOffset = BE32(entry + 4);
    TEXDescriptor& d = block->descriptors[i];
    d.textureHeader = &block->headers[i];
    d.clutHeader = clutOffset != 0 ? &block->cluts[i] : nullptr;
    if (!ReadImageHeader(image, size, BE32(entry), d.textureHeader) ||
        (d.clutHeader != nullptr && !ReadClutHeader(image, size, clutOffset, d.clutHeader))) {
      delete block;
      return nullptr;
    }
  }
  block->descriptorArray = block->descriptors.data();
  return block;
}

}  // namespace

TEXPalette* TEXUnpackPalette(void* image, u32 size) { return Unpack(static_cast<u8*>(image), size); }

void TEXGetPalette(TEXPalette** pal, const char* name) {
  *pal = nullptr;
  DVDFileInfo file;
  if (name == nullptr || !DVDOpen(name, &file)) return;
  const u32 length = file.length;
  // Reads are whole 32-byte units into 32-byte aligned memory.
  if (length < 12 || length > 0xFFFFFFE0u) {
    DVDClose(&file);
    return;
  }
  // Rounds up to a multiple of 32: 33 becomes 64, 64 stays 64. The limit above keeps the addition
  // from wrapping.
  const u32 rounded = (length + 31) & ~31u;
  u8* bytes = static_cast<u8*>(::operator new[](rounded, std::align_val_t{32}));
  bool ok = DVDReadAsyncPrio(&file, bytes, static_cast<s32>(rounded), 0, nullptr, 2) != FALSE;
  // Polls until the read ends, because it uses the local file record and the buffer.
  for (s32 state; ok && (state = DVDGetCommandBlockStatus(&file.cb)) != DVD_STATE_END;)
    if (state == DVD_STATE_FATAL_ERROR || state == DVD_STATE_CANCELED) ok = false;
  DVDClose(&file);
  // Passes the true length, so offsets into the rounding bytes are rejected.
  PaletteBlock* block = ok ? Unpack(bytes, length) : nullptr;
  if (block == nullptr) {
    ::operator delete[](bytes, std::align_val_t{32});
    return;
  }
  // Set only now, so when Unpack fails and deletes its block, the buffer is freed once, above.
  block->owned = bytes;
  *pal = block;
}

// The cast is needed because TEXPalette has no virtual destructor; pal must come from Unpack.
void TEXFreePalette(TEXPalette* pal) { delete static_cast<PaletteBlock*>(pal); }

TEXDescriptor* TEXGet(TEXPalette* pal, u32 id) {
  if (pal == nullptr || id >= pal->numDescriptors) return nullptr;
  return &pal->descriptorArray[id];
}
