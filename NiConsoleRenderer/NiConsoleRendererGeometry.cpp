// The console renderer's draw path: records on geometry data, the model
// transform, the render state, vertex binding with its double-buffered
// copies, the immediate-mode draws, particles and tangent frames. Its
// display lists and the baking of static geometry are in
// NiConsoleRendererDisplayLists.cpp.
//
// The processor reads vertex arrays and display lists when it runs a
// queued frame, after the call that hands them over. So every array the
// draw path writes is written back from the cache, copies alternate between
// two buffers, a buffer that must grow or a list that must be rebuilt gets a
// new block (the old one is parked until the processor is done with it),
// and no list ever names a vertex at or past the vertex count it was built
// for: triangles with such an index are left out, and a strip with one is
// left out whole.
#include <algorithm>
#include <cstring>

#include "NiConsoleRenderer/NiConsoleBlendState.h"
#include "NiConsoleRenderer/NiConsoleConversions.h"
#include "NiConsoleRenderer/NiConsoleCullState.h"
#include "NiConsoleRenderer/NiConsoleDitherState.h"
#include "NiConsoleRenderer/NiConsoleFogState.h"
#include "NiConsoleRenderer/NiConsoleGeometryRendererData.h"
#include "NiConsoleRenderer/NiConsoleLightState.h"
#include "NiConsoleRenderer/NiConsoleRenderer.h"
#include "NiConsoleRenderer/NiConsoleRendererInternal.h"
#include "NiConsoleRenderer/NiConsoleTexturePipeline.h"
#include "NiConsoleRenderer/NiConsoleZBufferState.h"
#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiDitherProperty.h"
#include "NiMain/NiFogProperty.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiLinesData.h"
#include "NiMain/NiParticlesData.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPropertyState.h"
#include "NiMain/NiSkinInstance.h"
#include "NiMain/NiStencilProperty.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/NiTriStripData.h"
#include "NiMain/NiTriStripsData.h"
#include "NiMain/NiTrianglesData.h"
#include "NiMain/NiWireframeProperty.h"
#include "NiMain/NiZBufferProperty.h"
#include "platform/gx/GXGeometry.h"
#include "platform/gx/GXHost.h"
#include "platform/gx/GXTransform.h"
#include "platform/gx/gx.h"
#include "platform/mtx/mtx.h"

using namespace NiConsoleRendererDetail;

namespace {
// One frame is three NiPoint3 of 12 bytes, so vertex i owns pkFrames[3 * i] to pkFrames[3 * i +
// 2]. The same figure is the stride handed to GXSetArray when frames stand in for normals.
constexpr u32 kFrameBytes = 36;  // normal, binormal, tangent

// Vectors are normalised only when longer than 1e-6; shorter ones become 0.
void Normalise(NiPoint3& kVector) {
  // A vertex that no triangle names keeps the zero sums ComputeTangentFrames starts from. The
  // threshold keeps such vectors at zero instead of dividing by a length of zero.
  const f32 fLength = kVector.Length();
  kVector = fLength > 1e-6f ? kVector * (1.0f / fLength) : NiPoint3(0.0f, 0.0f, 0.0f);
}

// The array to bind for positions or normals: after a change a copy in
// the other buffer (bFresh set), else the current copy of unskinned data,
// else the source itself. Null when no copy could be had.
const void* ChooseCopy(void** apvCopies, u32* auiBytes, u8& ucIndex, const void* pvSource, u32 uiBytes, bool bChanged,
                       bool bSkinned, bool& bFresh) {
  // The index flips before anything is written, so the buffer last bound, which a queued frame may
  // still read, is left alone. bFresh is only ever raised here: a caller that passes in true for a
  // freshly deformed source keeps it true.
  if (bChanged) {
    ucIndex ^= 1;
    if (!NiConsoleRenderer::EnsureBuffer(apvCopies[ucIndex], auiBytes[ucIndex], uiBytes)) return nullptr;
    std::memcpy(apvCopies[ucIndex], pvSource, uiBytes);
    bFresh = true;
    return apvCopies[ucIndex];
  }
  // The size test turns down a copy made when there were fewer vertices. Skinned data skips the
  // copy because its source is the array deformed for this frame, which an older copy would hide.
  if (apvCopies[ucIndex] != nullptr && !bSkinned && auiBytes[ucIndex] >= uiBytes) return apvCopies[ucIndex];
  return pvSource;
}

}  // namespace

// ---- Buffers ----------------------------------------------------------------

bool NiConsoleRenderer::EnsureBuffer(void*& pvBuffer, u32& uiBytes, u32 uiNeeded) {
  // A large enough buffer is kept with its contents and its recorded size, so buffers grow but do
  // not shrink. A request for zero bytes on a null buffer answers false.
  if (pvBuffer != nullptr && uiBytes >= uiNeeded) return true;
  RetireBuffer(pvBuffer);
  pvBuffer = uiNeeded != 0 ? MAVOAlloc(uiNeeded, __LINE__, __FILE__) : nullptr;
  // Pointer and size change together. After a failed allocation both are empty, so the next call
  // tries again instead of trusting an old size.
  uiBytes = pvBuffer != nullptr ? uiNeeded : 0;
  if (pvBuffer == nullptr) return false;
  // The contents of the old block are not carried over. Callers must fill the new one, or be
  // content with zeros.
  std::memset(pvBuffer, 0, uiNeeded);
  return true;
}

// Gives the capacity for one sub-list. Example: 100 indexed vertices with normals and one texture
// set take 2 + 2 + 2 = 6 bytes each, so 600 + 35 = 635, rounded up to 640. The same vertices
// written inline take 12 + 12 + 8 = 32 bytes each, so 3235 becomes 3264.
u32 NiConsoleRenderer::GetDisplayListSize(bool bDirect, u32 uiVertices, u32 uiTextureSets, bool bNormals, bool bColors,
                                          bool bTextures) {
  u32 uiPerVertex = bDirect ? 12 : 2;
  if (bNormals) uiPerVertex += bDirect ? 12 : 2;
  if (bColors) uiPerVertex += bDirect ? 4 : 2;
  if (bTextures) uiPerVertex += uiTextureSets * (bDirect ? 8 : 2);
  // Each further primitive needs its own 3-byte header: exactly kMaxPrimitiveVertices vertices
  // need none extra, one vertex more needs one. The test also keeps a count of zero from wrapping
  // round in the subtraction.
  const u32 uiExtraHeaders = uiVertices > kMaxPrimitiveVertices ? (uiVertices - 1) / kMaxPrimitiveVertices : 0;
  // GX wants display list sizes in multiples of 32 bytes. BuildLists also places each sub-list at
  // the sum of the capacities before it, so the rounding keeps every sub-list at a multiple of 32
  // from the start of the block.
  return (uiVertices * uiPerVertex + 35 + 3 * uiExtraHeaders + 31) & ~31u;
}

// ---- The shared path --------------------------------------------------------

NiConsoleGeometryRendererData* NiConsoleRenderer::BeginDraw(NiGeometryData* pkData, const NiTransformRecord& kWorld,
                                                            bool& bNew) {
  // The first draw creates the record and hangs it on the data. bNew tells BindVertexArrays that
  // the data's own arrays have not yet been written back from the cache for this record, even if
  // nothing in them changed.
  auto* pkRecord = static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
  bNew = pkRecord == nullptr;
  if (bNew) {
    pkRecord = MAVO_NEW NiConsoleGeometryRendererData;
    if (pkRecord == nullptr) return nullptr;
    pkData->SetRendererData(pkRecord);
  }
  pkRecord->m_uiLastDrawFrame = ms_uiFrameCounter;
  // Must come before the render state and the vertex binding: it refreshes the pipeline's model
  // matrix and the model-space camera position from which BindVertexArrays computes reflection
  // vectors.
  LoadModelTransform(kWorld);
  return pkRecord;
}

// Positions and normals share one matrix. The scale is uniform, so normals keep the right
// direction without an inverse transpose, though their length is scaled with the model.
void NiConsoleRenderer::LoadModelTransform(const NiTransformRecord& kWorld) {
  SetModelTransform(kWorld);
  GXLoadPosMtxImm(m_aafModelView, GX_PNMTX0);
  GXLoadNrmMtxImm(m_aafModelView, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

// Derives everything that depends on the model's placement: the model matrix, the model-view
// matrix, and the camera's axes and position as seen from the model.
void NiConsoleRenderer::SetModelTransform(const NiTransformRecord& kWorld) {
  const NiMatrix3& kR = kWorld.m_kRotate;
  const f32 fScale = kWorld.m_fScale;
  // A reference into the texture pipeline's own matrix: writing the entries below updates the
  // pipeline directly, with no call to hand the result over.
  f32(&afModel)[3][4] = m_pkTexturePipeline->GetModelToWorld();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) afModel[i][j] = kR.GetEntry(i, j) * fScale;
  }
  afModel[0][3] = kWorld.m_kTranslate.x;
  afModel[1][3] = kWorld.m_kTranslate.y;
  afModel[2][3] = kWorld.m_kTranslate.z;
  // The view matrix stands on the left, so a vertex goes through the model matrix first and the
  // view matrix second.
  PSMTXConcat(m_aafView, afModel, m_aafModelView);

  // Rᵀ v: the world vector in the model's axes.
  auto RotateBack = [&kR](const NiPoint3& kV) {
    // The transpose undoes kR only while kR is a pure rotation. That is why the scale is left out
    // here and applied separately to each result.
    return NiPoint3(kR.GetEntry(0, 0) * kV.x + kR.GetEntry(1, 0) * kV.y + kR.GetEntry(2, 0) * kV.z,
                    kR.GetEntry(0, 1) * kV.x + kR.GetEntry(1, 1) * kV.y + kR.GetEntry(2, 1) * kV.z,
                    kR.GetEntry(0, 2) * kV.x + kR.GetEntry(1, 2) * kV.y + kR.GetEntry(2, 2) * kV.z);
  };
  m_kModelCameraUp = RotateBack(m_kCameraUp) * fScale;
  m_kModelCameraRight = RotateBack(m_kCameraRight) * fScale;
  // A model scaled to zero has no inverse. The camera position then becomes the model's origin
  // instead of infinity.
  const f32 fInverseScale = fScale != 0.0f ? 1.0f / fScale : 0.0f;
  // Undoes the model transform in reverse order: translation, rotation, scale. Example without
  // rotation: a camera at x = 10, a model at x = 4 and scale 2 give (10 - 4) / 2 = 3, and the
  // model matrix takes 3 back to 3 * 2 + 4 = 10.
  m_kModelCameraPosition = RotateBack(m_kCameraPosition - kWorld.m_kTranslate) * fInverseScale;
}

// bVertexColors goes in as what the data offers and comes out as what the lighting lets through,
// so callers must read it again afterwards. Without a property state every property is passed on
// as null.
void NiConsoleRenderer::ApplyRenderState(bool& bVertexColors, bool bHasNormals, u32 uiTextureSets,
                                         const NiPoint3& kWorldTranslate) {
  NiPropertyState* pkProperties = GetPropertyState();
  NiDynamicEffectState* pkEffects = GetEffectState();
  auto Property = [pkProperties](u32 uiType) {
    return pkProperties != nullptr ? pkProperties->GetProperty(uiType) : nullptr;
  };
  const NiProperty* pkWireframe = Property(NiProperty::WIREFRAME);
  // Only bit 0 of the flags counts. The value must be set before lists are built or primitives
  // begun, since it selects line strips and is part of a list's layout.
  m_uiWireframe = pkWireframe != nullptr ? (pkWireframe->GetFlags() & 1u) : 0;
  m_pkLightState->Apply(pkEffects, pkProperties, bVertexColors, bHasNormals, kWorldTranslate);
  m_pkBlendState->Apply(static_cast<const NiAlphaProperty*>(Property(NiProperty::ALPHA)));
  m_pkFogState->Apply(static_cast<const NiFogProperty*>(Property(NiProperty::FOG)), m_fNear, m_fFar);
  m_pkDitherState->Apply(static_cast<const NiDitherProperty*>(Property(NiProperty::DITHER)));
  m_pkCullState->Apply(static_cast<const NiStencilProperty*>(Property(NiProperty::STENCIL)));
  m_pkZBufferState->Apply(static_cast<const NiZBufferProperty*>(Property(NiProperty::ZBUFFER)));
  // BindVertexArrays later asks the pipeline whether it needs reflection vectors or tangent
  // frames, so this has to run before the arrays are bound.
  m_pkTexturePipeline->Apply(this, pkProperties, pkEffects, m_aafView, uiTextureSets);
}

// Outside a batch each draw applies its own state. Within a batch the first draw applies the state
// for all, and the later ones only adjust their colour flag to match that decision.
void NiConsoleRenderer::ApplyDrawState(bool bBatch, bool& bVertexColors, bool bHasNormals, u32 uiTextureSets,
                                       const NiPoint3& kWorldTranslate) {
  if (!bBatch) {
    ApplyRenderState(bVertexColors, bHasNormals, uiTextureSets, kWorldTranslate);
    return;
  }
  if (m_uiBatchPending == 0) {
    // The batch's lighting decided once whether vertex colours are sent.
    bVertexColors = bVertexColors && m_uiBatchColors != 0;
    return;
  }
  const bool bHadColors = bVertexColors;
  ApplyRenderState(bVertexColors, bHasNormals, uiTextureSets, kWorldTranslate);
  // Becomes 0 only when the first draw had colours and the lighting refused them. A first draw
  // without colours decides nothing against them, so the value is 1 and later draws of the batch
  // may still send theirs.
  m_uiBatchColors = !bHadColors || bVertexColors ? 1 : 0;
  m_uiBatchPending = 0;
}

// Chooses the array for each attribute, writes back what changed and describes it to GX. kBinding
// comes in as a request (1 for indexed arrays, 2 for inline data) and leaves as what is really
// bound, which the lists must match. False means a buffer could not be had and nothing may be
// drawn.
bool NiConsoleRenderer::BindVertexArrays(NiGeometryData* pkData, NiSkinInstance* pkSkin,
                                         NiConsoleGeometryRendererData* pkRecord, bool bNew, VertexBinding& kBinding) {
  const u32 uiVertices = std::min<u32>(pkData->GetActiveVertexCount(), pkData->GetVertexCount());
  const u16 usChanged = pkData->GetRevisionID();
  kBinding.uiVertices = uiVertices;
  bool bWritten = false;
  // An array may have new contents at an address the vertex cache has already read, so old entries
  // must go. Clearing the descriptor then keeps attributes of the previous draw from being
  // expected in this one.
  GXInvalidateVtxCache();
  GXClearVtxDesc();

  // Skinning: deformed once a frame into the instance's alternating buffers.
  const NiPoint3* pkPositions = pkData->GetVertices();
  const NiPoint3* pkNormals = pkData->GetNormals();
  bool bDeformed = false;
  if (pkSkin != nullptr) {
    // The vertex counts in the record describe the buffers of one skin instance. With another
    // instance they mean nothing, so they drop to zero and force new arrays at the next
    // deformation.
    if (pkRecord->m_pvSkin != pkSkin) {
      pkRecord->m_pvSkin = pkSkin;
      pkRecord->m_auiSkinVertices[0] = pkRecord->m_auiSkinVertices[1] = 0;
    }
    // Further draws in the same frame reuse the arrays deformed by the first one. The buffer index
    // flips only with a new deformation, so the previous frame's arrays stay intact.
    if (pkSkin->m_uiDeformFrame != ms_uiFrameCounter) {
      pkSkin->m_uiDeformFrame = ms_uiFrameCounter;
      const u8 ucIndex = u8(pkSkin->m_ucCurrentBuffer ^ 1);
      pkSkin->m_ucCurrentBuffer = ucIndex;
      if (pkRecord->m_auiSkinVertices[ucIndex] < uiVertices) {
        // The arrays that are too small are retired rather than freed, as a queued frame may still
        // name them.
        RetireBuffer(nullptr, pkSkin->m_apkDeformedVerts[ucIndex]);
        RetireBuffer(nullptr, pkSkin->m_apkDeformedNorms[ucIndex]);
        pkSkin->m_apkDeformedVerts[ucIndex] = MAVO_NEW_ARRAY(NiPoint3, uiVertices);
        pkSkin->m_apkDeformedNorms[ucIndex] = pkNormals != nullptr ? MAVO_NEW_ARRAY(NiPoint3, uiVertices) : nullptr;
        pkRecord->m_auiSkinVertices[ucIndex] = uiVertices;
      }
      // Normals may have been added to the data after this buffer was made without them, when the
      // vertex count alone gives no reason to allocate.
      if (pkNormals != nullptr && pkSkin->m_apkDeformedNorms[ucIndex] == nullptr) {
        pkSkin->m_apkDeformedNorms[ucIndex] = MAVO_NEW_ARRAY(NiPoint3, uiVertices);
      }
      if (pkSkin->m_apkDeformedVerts[ucIndex] == nullptr ||
          (pkNormals != nullptr && pkSkin->m_apkDeformedNorms[ucIndex] == nullptr)) {
        // The frame stamp is already set, so there is no second attempt in this frame. The zero
        // count makes the check below refuse later draws of it, and the next frame that uses this
        // buffer allocates afresh.
        pkRecord->m_auiSkinVertices[ucIndex] = 0;
        return false;
      }
      pkSkin->Deform(pkPositions, pkNormals, uiVertices, pkSkin->m_apkDeformedVerts[ucIndex],
                     pkNormals != nullptr ? pkSkin->m_apkDeformedNorms[ucIndex] : nullptr, sizeof(NiPoint3));
      bDeformed = true;
    }
    const u8 ucIndex = pkSkin->m_ucCurrentBuffer;
    if (pkSkin->m_apkDeformedVerts[ucIndex] == nullptr || pkRecord->m_auiSkinVertices[ucIndex] < uiVertices) {
      return false;
    }
    // From here on the deformed arrays replace the data's own as the source for reflection vectors
    // and for the bound positions and normals.
    pkPositions = pkSkin->m_apkDeformedVerts[ucIndex];
    if (pkNormals != nullptr) {
      if (pkSkin->m_apkDeformedNorms[ucIndex] == nullptr) return false;
      pkNormals = pkSkin->m_apkDeformedNorms[ucIndex];
    }
  }

  // The normals' source: plain normals, or normal/binormal/tangent frames
  // for the texture stages.
  u32 uiNormalAttribute = GX_VA_NRM;
  u32 uiNormalStride = 12;
  const void* pvNormalArray = nullptr;
  bool bFramesWritten = false;
  const u32 uiFrameBytes = uiVertices * kFrameBytes;
  if (pkNormals == nullptr) kBinding.uiNormals = 0;
  if (kBinding.uiNormals != 0) {
    // Reflection vectors and tangent frames share one buffer pair, so only one kind can be had at
    // a time. Reflection wins when the stages ask for both.
    const bool bReflection = m_pkTexturePipeline->NeedsReflectionVectors() != 0;
    const bool bTangents = !bReflection && m_pkTexturePipeline->NeedsTangentFrames() != 0;
    u8& ucFrame = pkRecord->m_ucTangentFrameIndex;
    if (bReflection || bTangents) {
      // The stamp limits the work to once a frame: a second draw in the same frame finds a current
      // buffer that is large enough and binds it again.
      const bool bCurrent = pkRecord->m_uiTangentFrameStamp == ms_uiFrameCounter &&
                            pkRecord->m_apvTangentFrames[ucFrame] != nullptr &&
                            pkRecord->m_auiTangentFrameBytes[ucFrame] >= uiFrameBytes;
      if (!bCurrent) {
        ucFrame ^= 1;
        pkRecord->m_uiTangentFrameStamp = ms_uiFrameCounter;
        // Must be read before EnsureBuffer, which may replace the block. A new block holds no
        // tangent frames, so the computed flag of the old one must not survive.
        const bool bHad = pkRecord->m_apvTangentFrames[ucFrame] != nullptr &&
                          pkRecord->m_auiTangentFrameBytes[ucFrame] >= uiFrameBytes;
        if (!EnsureBuffer(pkRecord->m_apvTangentFrames[ucFrame], pkRecord->m_auiTangentFrameBytes[ucFrame],
                          uiFrameBytes)) {
          return false;
        }
        if (!bHad) pkRecord->m_auiTangentFramesComputed[ucFrame] = 0;
        auto* pkFrames = static_cast<NiPoint3*>(pkRecord->m_apvTangentFrames[ucFrame]);
        if (bReflection) {
          // The vectors written below overwrite any tangent frames in this buffer, so a later draw
          // that needs tangents has to compute them again.
          pkRecord->m_auiTangentFramesComputed[ucFrame] = 0;
          const NiPoint3& kEye = m_kModelCameraPosition;
          for (u32 i = 0; i < uiVertices; ++i) {
            const NiPoint3& kN = pkNormals[i];
            const NiPoint3 kE = kEye - pkPositions[i];
            pkFrames[3 * i] = kN;
            // Mirrors the vector to the eye about the normal, 2(N·E)N - E. With N = (0, 0, 1) and
            // E = (3, 0, 4) the dot product is 4, so the result is (0, 0, 8) - (3, 0, 4) = (-3, 0,
            // 4). The frame's third vector is not written.
            pkFrames[3 * i + 1] = kN * (2.0f * kN.Dot(kE)) - kE;
          }
          bFramesWritten = true;
        } else if (pkRecord->m_auiTangentFramesComputed[ucFrame] == 0) {
          // Computed once for each of the two buffers and then kept. The flag drops when the block
          // is replaced or reflection vectors overwrite it.
          ComputeTangentFrames(pkFrames, pkData);
          // The factor goes into all three vectors of every frame, the normal included, so the
          // stored frames already carry the bump scale.
          ScaleVectors(pkFrames, 3 * uiVertices, m_pkTexturePipeline->GetBumpScale());
          pkRecord->m_auiTangentFramesComputed[ucFrame] = 1;
          bFramesWritten = true;
        }
      }
      // While this flag is set, later draws of the record bind the frame array even if their
      // stages would be content with plain normals.
      pkRecord->m_ucTangentFramesInUse = 1;
    } else if (pkRecord->m_ucTangentFramesInUse != 0 && bDeformed) {
      // Frames stay in use; the freshly deformed normals go into a copy of
      // them (the current array may still be read for a queued frame).
      const u8 ucFrom = ucFrame;
      ucFrame ^= 1;
      if (!EnsureBuffer(pkRecord->m_apvTangentFrames[ucFrame], pkRecord->m_auiTangentFrameBytes[ucFrame],
                        uiFrameBytes)) {
        return false;
      }
      auto* pkFrames = static_cast<NiPoint3*>(pkRecord->m_apvTangentFrames[ucFrame]);
      if (pkRecord->m_apvTangentFrames[ucFrom] != nullptr && pkRecord->m_auiTangentFrameBytes[ucFrom] >= uiFrameBytes) {
        std::memcpy(pkFrames, pkRecord->m_apvTangentFrames[ucFrom], uiFrameBytes);
      }
      // The flag travels with the copied vectors, so a later draw that needs tangents does not
      // compute them again without cause.
      pkRecord->m_auiTangentFramesComputed[ucFrame] = pkRecord->m_auiTangentFramesComputed[ucFrom];
      // Only the first vector of each frame is replaced. Binormal and tangent stay as copied.
      for (u32 i = 0; i < uiVertices; ++i) pkFrames[3 * i] = pkNormals[i];
      bFramesWritten = true;
    }
    if (pkRecord->m_ucTangentFramesInUse != 0) {
      if (pkRecord->m_apvTangentFrames[ucFrame] == nullptr ||
          pkRecord->m_auiTangentFrameBytes[ucFrame] < uiFrameBytes) {
        // A record whose frames were made for fewer vertices: new ones.
        if (!EnsureBuffer(pkRecord->m_apvTangentFrames[ucFrame], pkRecord->m_auiTangentFrameBytes[ucFrame],
                          uiFrameBytes)) {
          return false;
        }
        auto* pkFrames = static_cast<NiPoint3*>(pkRecord->m_apvTangentFrames[ucFrame]);
        for (u32 i = 0; i < uiVertices; ++i) pkFrames[3 * i] = pkNormals[i];
        // The new block came zeroed from EnsureBuffer, so binormals and tangents are zero here.
        // The cleared flag has them computed when the stages next ask for them.
        pkRecord->m_auiTangentFramesComputed[ucFrame] = 0;
        bFramesWritten = true;
      }
      uiNormalAttribute = GX_VA_NBT;
      uiNormalStride = kFrameBytes;
      pvNormalArray = pkRecord->m_apvTangentFrames[ucFrame];
      // The format is written into every primitive header and is part of a list's layout, so a
      // list made for another format gets patched or rebuilt before it is called.
      kBinding.uiFormat = 1;
    }
  }

  // Positions: a copy only once the data reported a change; sent inline
  // they need no array.
  if (kBinding.uiPositions == 1) {
    const u32 uiBytes = uiVertices * 12;
    // Starts out true for freshly deformed positions, because ChooseCopy may hand back that source
    // array itself, which still has to be written back.
    bool bFresh = bDeformed;
    const void* pvArray =
        ChooseCopy(pkRecord->m_apvPositions, pkRecord->m_auiPositionBytes, pkRecord->m_ucPositionIndex, pkPositions,
                   uiBytes, (usChanged & NiGeometryData::VERTEX_MASK) != 0, pkSkin != nullptr, bFresh);
    if (pvArray == nullptr) return false;
    // Stores the range without waiting. The single PPCSync at the end waits for all arrays
    // together.
    if (bFresh || bNew) DCStoreRangeNoSync(const_cast<void*>(pvArray), uiBytes);
    bWritten = bWritten || bFresh;
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetArray(GX_VA_POS, pvArray, 12);
  } else {
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  }

  // Normals, unless the frames stand in for them.
  if (kBinding.uiNormals != 0) {
    const u32 uiBytes = uiVertices * uiNormalStride;
    bool bFresh = bFramesWritten;
    // Still null means no frames took the place of the normals, so the plain ones go through the
    // same choice as the positions.
    if (pvNormalArray == nullptr) {
      bFresh = bDeformed;
      pvNormalArray =
          ChooseCopy(pkRecord->m_apvNormals, pkRecord->m_auiNormalBytes, pkRecord->m_ucNormalIndex, pkNormals, uiBytes,
                     (usChanged & NiGeometryData::NORMAL_MASK) != 0, pkSkin != nullptr, bFresh);
      if (pvNormalArray == nullptr) return false;
    }
    if (bFresh || bNew) DCStoreRangeNoSync(const_cast<void*>(pvNormalArray), uiBytes);
    bWritten = bWritten || bFresh;
    GXSetVtxDesc(GXAttr(uiNormalAttribute), GX_INDEX16);
    GXSetArray(GXAttr(uiNormalAttribute), pvNormalArray, u8(uiNormalStride));
  }

  // Colours: always the packed copy, converted once per change.
  if (pkData->GetColors() == nullptr) kBinding.uiColors = 0;
  if (kBinding.uiColors != 0) {
    const u32 uiBytes = uiVertices * 4;
    u8& ucIndex = pkRecord->m_ucColorIndex;
    bool bConvert = false;
    if ((usChanged & NiGeometryData::COLOR_MASK) != 0) {
      ucIndex ^= 1;
      bConvert = true;
    } else if (pkRecord->m_apvColors[ucIndex] == nullptr || pkRecord->m_auiColorBytes[ucIndex] < uiBytes) {
      // The index need not flip here: a missing or short buffer is replaced by a new block in
      // EnsureBuffer, so nothing a queued frame reads is overwritten.
      bConvert = true;
    }
    if (bConvert) {
      if (!EnsureBuffer(pkRecord->m_apvColors[ucIndex], pkRecord->m_auiColorBytes[ucIndex], uiBytes)) return false;
      PackColors(static_cast<u8*>(pkRecord->m_apvColors[ucIndex]), pkData->GetColors(), uiVertices);
    }
    if (bConvert || bNew) DCStoreRangeNoSync(pkRecord->m_apvColors[ucIndex], uiBytes);
    bWritten = bWritten || bConvert;
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
    GXSetArray(GX_VA_CLR0, pkRecord->m_apvColors[ucIndex], 4);
  }

  // Texture coordinates: the sets one after another.
  const u32 uiSets = kBinding.uiTextures == 2 ? 1 : TextureSetsOf(pkData);
  // Inline coordinates are the caller's own: one set whatever the data has.
  if (uiSets == 0 || (kBinding.uiTextures == 1 && pkData->GetTextures() == nullptr)) kBinding.uiTextures = 0;
  // Set to zero when no coordinates are sent, so the attribute count and the list size do not
  // include sets that were never bound.
  kBinding.uiTextureSets = kBinding.uiTextures != 0 ? uiSets : 0;
  if (kBinding.uiTextures == 1) {
    // Sets lie end to end in one buffer. With 100 vertices and two sets each takes 800 bytes, the
    // buffer 1600, and set 1 starts at byte 800.
    const u32 uiSetBytes = uiVertices * 8;
    const u32 uiBytes = uiSetBytes * uiSets;
    u8& ucIndex = pkRecord->m_ucTextureIndex;
    bool bFresh = false;
    const u8* pucCopy = nullptr;
    if ((usChanged & NiGeometryData::TEXTURE_MASK) != 0) {
      ucIndex ^= 1;
      if (!EnsureBuffer(pkRecord->m_apvTextures[ucIndex], pkRecord->m_auiTextureBytes[ucIndex], uiBytes)) {
        return false;
      }
      for (u32 s = 0; s < uiSets; ++s) {
        std::memcpy(static_cast<u8*>(pkRecord->m_apvTextures[ucIndex]) + s * uiSetBytes, pkData->GetTextureSet(u16(s)),
                    uiSetBytes);
      }
      pucCopy = static_cast<const u8*>(pkRecord->m_apvTextures[ucIndex]);
      bFresh = true;
    } else if (pkRecord->m_apvTextures[ucIndex] != nullptr && pkRecord->m_auiTextureBytes[ucIndex] >= uiBytes) {
      // An earlier copy serves as long as it holds all sets for all vertices. Otherwise each set
      // is bound straight from the data.
      pucCopy = static_cast<const u8*>(pkRecord->m_apvTextures[ucIndex]);
    }
    for (u32 s = 0; s < uiSets; ++s) {
      const void* pvSet = pucCopy != nullptr ? static_cast<const void*>(pucCopy + s * uiSetBytes)
                                             : static_cast<const void*>(pkData->GetTextureSet(u16(s)));
      if (bFresh || bNew) DCStoreRangeNoSync(const_cast<void*>(pvSet), uiSetBytes);
      GXSetVtxDesc(GXAttr(GX_VA_TEX0 + s), GX_INDEX16);
      GXSetArray(GXAttr(GX_VA_TEX0 + s), pvSet, 8);
    }
    bWritten = bWritten || bFresh;
  } else if (kBinding.uiTextures == 2) {
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  }

  // Cleared only after every copy has succeeded. An early return leaves the change flags set, so
  // the next draw makes the copies it still owes.
  if (usChanged != 0) pkData->ClearRevisionID();
  pkRecord->m_ucWireframe = u8(m_uiWireframe);
  // The stores above must have reached memory before the processor is told to fetch these arrays.
  if (bWritten || bNew) PPCSync();
  return true;
}

// ---- The draws --------------------------------------------------------------

void NiConsoleRenderer::DrawTriShape(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                     const NiBound&) {
  // A draw outside a batch, so its render state is applied every time.
  DrawShape(pkData, pkSkin, kWorld, false);
}

// Draws as a member of a batch: the render state is applied only while the batch's first draw is
// still pending. Members must therefore share the state of that first draw.
void NiConsoleRenderer::DrawTriShapeVariant(NiTriShapeData* pkData, NiSkinInstance* pkSkin,
                                            const NiTransformRecord& kWorld, const NiBound&) {
  DrawShape(pkData, pkSkin, kWorld, true);
}

void NiConsoleRenderer::DrawTriStrips(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                      const NiBound&) {
  DrawStrips(pkData, pkSkin, kWorld, false);
}

// The strip form of the batch draw, with the same reuse of the first member's render state.
void NiConsoleRenderer::DrawTriStripsVariant(NiTriStripsData* pkData, NiSkinInstance* pkSkin,
                                             const NiTransformRecord& kWorld, const NiBound&) {
  DrawStrips(pkData, pkSkin, kWorld, true);
}

// Draws a record whose lists carry their vertices inline, so no arrays are bound. In a baked
// record the position, normal and colour indices are plain 0 or 1 flags for what the lists
// contain.
void NiConsoleRenderer::DrawBaked(NiConsoleGeometryRendererData* pkRecord, const NiTransformRecord& kWorld,
                                  bool bBatch) {
  pkRecord->m_uiLastDrawFrame = ms_uiFrameCounter;
  LoadModelTransform(kWorld);
  // The colours are in the list whatever the lighting makes of them.
  bool bColors = pkRecord->m_ucColorIndex != 0;
  ApplyDrawState(bBatch, bColors, pkRecord->m_ucNormalIndex != 0, pkRecord->m_usTextureSets, kWorld.m_kTranslate);
  // The descriptor must name exactly what the list holds for each vertex. Leaving out the colour
  // because the lighting refused it would make the processor read colour bytes as texture
  // coordinates.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  if (pkRecord->m_ucNormalIndex != 0) GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  if (pkRecord->m_ucColorIndex != 0) GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  for (u32 s = 0; s < pkRecord->m_usTextureSets; ++s) GXSetVtxDesc(GXAttr(GX_VA_TEX0 + s), GX_DIRECT);
  CallDisplayLists(pkRecord);
}

// True means the draw has been done and the caller must stop.
bool NiConsoleRenderer::DrawIfBaked(NiGeometryData* pkData, const NiTransformRecord& kWorld, bool bBatch) {
  auto* pkRecord = static_cast<NiConsoleGeometryRendererData*>(pkData->GetRendererData());
  if (pkRecord == nullptr || pkRecord->m_ucBaked == 0) return false;
  DrawBaked(pkRecord, kWorld, bBatch);
  return true;
}

// Runs the steps in the order they depend on each other: the transform, then the state, which
// settles wireframe, colours and texture needs, then the arrays. Only after it returns true is
// kBinding final enough to build lists from.
bool NiConsoleRenderer::PrepareDraw(NiGeometryData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                    bool bBatch, NiConsoleGeometryRendererData*& pkRecord, VertexBinding& kBinding) {
  bool bNew = false;
  pkRecord = BeginDraw(pkData, kWorld, bNew);
  if (pkRecord == nullptr) return false;
  bool bColors = pkData->GetColors() != nullptr;
  // A draw without normals passes at most one coordinate set to the texture stages.
  u32 uiSets = kBinding.uiNormals != 0 ? TextureSetsOf(pkData) : std::min<u32>(TextureSetsOf(pkData), 1);
  if (kBinding.uiTextures == 2) uiSets = 1;
  ApplyDrawState(bBatch, bColors, pkData->GetNormals() != nullptr && kBinding.uiNormals != 0, uiSets,
                 kWorld.m_kTranslate);
  // Taken after the state was applied, since the lighting may have turned the colours down.
  kBinding.uiColors = bColors ? 1 : 0;
  return BindVertexArrays(pkData, pkSkin, pkRecord, bNew, kBinding);
}

void NiConsoleRenderer::DrawShape(NiTriShapeData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                  bool bBatch) {
  // The baked case comes before the array checks because baking takes the vertices and indices
  // away from the data; checked later, baked shapes would never be drawn.
  if (pkData == nullptr || pkData->GetActiveTriangleCount() == 0 || DrawIfBaked(pkData, kWorld, bBatch)) return;
  // Without positions or indices there is nothing to bind.
  if (pkData->GetVertices() == nullptr || pkData->GetTriList() == nullptr) return;
  NiConsoleGeometryRendererData* pkRecord = nullptr;
  VertexBinding kBinding;
  if (!PrepareDraw(pkData, pkSkin, kWorld, bBatch, pkRecord, kBinding)) return;
  // The list is built or reused only after binding, as its layout depends on the format and
  // attributes settled there.
  BuildTriShapeDisplayList(pkData, pkRecord, kBinding);
  CallDisplayLists(pkRecord);
}

void NiConsoleRenderer::DrawStrips(NiTriStripsData* pkData, NiSkinInstance* pkSkin, const NiTransformRecord& kWorld,
                                   bool bBatch) {
  if (pkData == nullptr || pkData->GetActiveTriangleCount() == 0 || DrawIfBaked(pkData, kWorld, bBatch)) return;
  if (pkData->GetVertices() == nullptr || pkData->GetStripLists() == nullptr || pkData->GetStripLengths() == nullptr ||
      pkData->GetStripCount() == 0) {
    return;
  }
  NiConsoleGeometryRendererData* pkRecord = nullptr;
  VertexBinding kBinding;
  if (!PrepareDraw(pkData, pkSkin, kWorld, bBatch, pkRecord, kBinding)) return;
  BuildTriStripsDisplayList(pkData, pkRecord, kBinding);
  CallDisplayLists(pkRecord);
}

// Sends vertices 0 to uiVertices - 1 in order, each as its own number once per indexed attribute.
// The caller must have checked the count against the arrays.
void NiConsoleRenderer::DrawImmediate(NiGeometryData* pkData, const NiTransformRecord& kWorld, u32 uiOpcode,
                                      u32 uiVertices) {
  NiConsoleGeometryRendererData* pkRecord = nullptr;
  VertexBinding kBinding;
  if (!PrepareDraw(pkData, nullptr, kWorld, false, pkRecord, kBinding)) return;
  // Only valid after PrepareDraw, which updates the wireframe flag. The outline is one line strip
  // through all vertices, not a closed loop for each triangle.
  if (m_uiWireframe != 0) uiOpcode = GX_LINESTRIP;
  const IndexEmitter kEmit = {kBinding.Attributes()};
  // The count must match the vertices written before GXEnd; otherwise the processor would take
  // later commands for vertex data.
  GXBegin(GXPrimitive(uiOpcode), GXVtxFmt(kBinding.uiFormat), u16(uiVertices));
  for (u32 i = 0; i < uiVertices; ++i) kEmit(u16(i));
  GXEnd();
}

void NiConsoleRenderer::DrawTriangles(NiTrianglesData* pkData, const NiTransformRecord& kWorld, const NiBound&) {
  if (pkData == nullptr || pkData->GetActiveTriangleCount() == 0 || pkData->GetVertices() == nullptr) return;
  // Every vertex the primitive names must lie in the arrays.
  const u32 uiVertices = 3u * pkData->GetActiveTriangleCount();
  // Ten triangles need 30 vertices; with 29 in the arrays the whole draw is dropped rather than
  // its last triangle.
  if (uiVertices > std::min<u32>(pkData->GetActiveVertexCount(), pkData->GetVertexCount())) return;
  DrawImmediate(pkData, kWorld, GX_TRIANGLES, uiVertices);
}

void NiConsoleRenderer::DrawTriStrip(NiTriStripData* pkData, const NiTransformRecord& kWorld, const NiBound&) {
  if (pkData == nullptr || pkData->GetVertices() == nullptr) return;
  // A strip of n triangles has n + 2 vertices, so 10 triangles need 12. With no active triangles
  // this gives 2, which the next check refuses.
  const u32 uiVertices = pkData->GetActiveTriangleCount() + 2u;
  if (uiVertices < 3 || uiVertices > std::min<u32>(pkData->GetActiveVertexCount(), pkData->GetVertexCount())) return;
  DrawImmediate(pkData, kWorld, GX_TRIANGLESTRIP, uiVertices);
}

void NiConsoleRenderer::DrawLines(NiLinesData* pkData, const NiTransformRecord& kWorld, const NiBound&) {
  if (pkData == nullptr || pkData->GetVertexCount() == 0 || pkData->GetVertices() == nullptr ||
      pkData->GetFlags() == nullptr) {
    return;
  }
  // Lines send no normals; the texture stages see at most one set.
  NiConsoleGeometryRendererData* pkRecord = nullptr;
  VertexBinding kBinding;
  kBinding.uiNormals = 0;
  if (!PrepareDraw(pkData, nullptr, kWorld, false, pkRecord, kBinding)) return;
  // GX measures line width in sixths of a pixel, so 6 is one pixel.
  GXSetLineWidth(6, GX_TO_ZERO);

  // One contiguous run of set flags is a line strip; anything else is
  // separate segments.
  const u8* pucFlags = pkData->GetFlags();
  const u32 uiVertices = kBinding.uiVertices;
  // Without this, uiLast below would wrap round to the largest value.
  if (uiVertices == 0) return;
  const u32 uiLast = uiVertices - 1;
  // A set flag at vertex i means a segment from i to the next vertex, or back to vertex 0 when i
  // is the last. uiFirst starts at uiVertices to mark that no set flag was found yet.
  u32 uiSet = 0;
  u32 uiFirst = uiVertices;
  for (u32 i = 0; i < uiVertices; ++i) {
    if (pucFlags[i] == 0) continue;
    if (uiFirst == uiVertices) uiFirst = i;
    ++uiSet;
  }
  if (uiSet == 0) return;
  bool bOneRun = true;
  // If the uiSet entries from the first set flag on are all set, there is no gap. Flags 0 1 1 1 0
  // give uiFirst 1 and uiSet 3, and entries 1 to 3 pass; flags 1 0 1 fail at entry 1. The loop
  // stays in range because all uiSet flags lie at or after uiFirst.
  for (u32 i = uiFirst; i < uiFirst + uiSet; ++i) bOneRun = bOneRun && pucFlags[i] != 0;
  const IndexEmitter kEmit = {kBinding.Attributes()};
  const GXVtxFmt eFormat = GXVtxFmt(kBinding.uiFormat);
  if (bOneRun && uiSet + 1 <= kMaxPrimitiveVertices) {
    GXBegin(GX_LINESTRIP, eFormat, u16(uiSet + 1));
    for (u32 i = uiFirst; i < uiFirst + uiSet; ++i) kEmit(u16(i));
    // Ends the last segment. Flags 0 1 1 1 0 give the strip 1, 2, 3, 4, while flags 1 1 1 run off
    // the end and close the loop as 0, 1, 2, 0.
    kEmit(u16(uiFirst + uiSet <= uiLast ? uiFirst + uiSet : 0));
    GXEnd();
    return;
  }
  // Segments, at most 32,767 to a primitive.
  constexpr u32 kMaxSegments = kMaxPrimitiveVertices / 2;
  // Runs on across primitives, so each one continues where the last stopped. uiLeft counts set
  // flags still to come, which is what ends the inner scan before the end of the flags.
  u32 i = 0;
  for (u32 uiLeft = uiSet; uiLeft > 0;) {
    const u32 uiSegments = std::min(uiLeft, kMaxSegments);
    GXBegin(GX_LINES, eFormat, u16(2 * uiSegments));
    for (u32 uiSent = 0; uiSent < uiSegments; ++i) {
      if (pucFlags[i] == 0) continue;
      kEmit(u16(i));
      kEmit(u16(i < uiLast ? i + 1 : 0));
      ++uiSent;
    }
    GXEnd();
    uiLeft -= uiSegments;
  }
}

// ---- Particles --------------------------------------------------------------

void NiConsoleRenderer::DrawParticles(NiParticlesData* pkData, const NiTransformRecord& kWorld, const NiBound&) {
  if (pkData == nullptr || pkData->GetVertices() == nullptr) return;
  const u32 uiLive = std::min<u32>(pkData->GetActiveCount(), pkData->GetVertexCount());
  if (uiLive == 0) return;
  // Corners are computed here and sent inline with one coordinate set;
  // normals and colours stay indexed by particle.
  NiConsoleGeometryRendererData* pkRecord = nullptr;
  VertexBinding kBinding;
  // Mode 2 declares the attribute as inline data, so no position or texture array is bound and the
  // corners below supply both.
  kBinding.uiPositions = 2;
  kBinding.uiTextures = 2;
  if (!PrepareDraw(pkData, nullptr, kWorld, false, pkRecord, kBinding)) return;

  const NiPoint3* pkPositions = pkData->GetVertices();
  // These axes were set for this transform by PrepareDraw. They are in the model's space because
  // the corners still pass through the model-view matrix.
  const NiPoint3& kUp = m_kModelCameraUp;
  const NiPoint3& kRight = m_kModelCameraRight;
  const NiPoint3 kUpRight = kUp + kRight;
  const NiPoint3 kUpLeft = kUp - kRight;
  const f32 fRadius = pkData->GetRadius();
  const bool bNormals = kBinding.uiNormals != 0;
  const bool bColors = kBinding.uiColors != 0;
  const GXPrimitive eType = m_uiWireframe != 0 ? GX_LINESTRIP : GX_QUADS;
  const GXVtxFmt eFormat = GXVtxFmt(kBinding.uiFormat);
  // The order of the writes is the order in which GX expects attributes: position, normal, colour,
  // texture. All four corners name the same particle, so they share its normal and colour.
  auto Corner = [bNormals, bColors](const NiPoint3& kCorner, u16 usParticle, f32 fS, f32 fT) {
    GXWriteF32x3(kCorner.x, kCorner.y, kCorner.z);
    if (bNormals) GXWriteIndex16(usParticle);
    if (bColors) GXWriteIndex16(usParticle);
    GXWriteF32x2(fS, fT);
  };
  // Four vertices a particle: the 16-bit vertex count of one primitive
  // holds 16,383 particles; more go in further primitives.
  constexpr u32 kParticlesPerPrimitive = kMaxPrimitiveVertices / 4;
  // With 20,000 live particles the first primitive takes 16,383 (65,532 vertices) and the second
  // the remaining 3,617.
  for (u32 uiFirst = 0; uiFirst < uiLive; uiFirst += kParticlesPerPrimitive) {
    const u32 uiEnd = std::min(uiLive, uiFirst + kParticlesPerPrimitive);
    GXBegin(eType, eFormat, u16(4 * (uiEnd - uiFirst)));
    for (u32 i = uiFirst; i < uiEnd; ++i) {
      const NiPoint3& kP = pkPositions[i];
      // This is half an edge of the quad, as the corners lie this far from the centre along both
      // axes.
      const f32 fSize = fRadius * pkData->GetSize(u16(i));
      const NiPoint3 kA = kUpRight * fSize;
      const NiPoint3 kB = kUpLeft * fSize;
      // The corners go round the quad. Measured along right and up with size 1 they are (-1, -1),
      // (1, -1), (1, 1) and (-1, 1), and T falls from 1 at the bottom to 0 at the top.
      Corner(kP - kA, u16(i), 0.0f, 1.0f);
      Corner(kP - kB, u16(i), 1.0f, 1.0f);
      Corner(kP + kA, u16(i), 1.0f, 0.0f);
      Corner(kP + kB, u16(i), 0.0f, 0.0f);
    }
    GXEnd();
  }
}

// ---- Tangent frames ---------------------------------------------------------

void NiConsoleRenderer::AccumulateTangentFrame(NiPoint3* pkFrame, const NiPoint3& kPa, const NiPoint3& kPb,
                                               const NiPoint3& kPc, const NiPoint3& kNa, const NiPoint2& kTa,
                                               const NiPoint2& kTb, const NiPoint2& kTc) {
  // Adds one triangle's share to the frame of its first corner. The frame holds running sums, so
  // it must start at zero and be normalised once all triangles are in.
  const NiPoint3 kE1 = kPb - kPa;
  const NiPoint3 kE2 = kPc - kPa;
  const f32 fDu1 = kTb.x - kTa.x;
  const f32 fDv1 = kTb.y - kTa.y;
  const f32 fDu2 = kTc.x - kTa.x;
  const f32 fDv2 = kTc.y - kTa.y;
  // fB below divides by fDu1, so an edge along which the first coordinate does not change is
  // handled apart, with the edge itself going into the sum.
  if (fDu1 == 0.0f) {
    pkFrame[1] += kE1;
    pkFrame[0] += kNa;
    pkFrame[2] -= kNa.Cross(kE1);
    return;
  }
  const f32 fDet = fDu2 * fDv1 - fDu1 * fDv2;
  pkFrame[0] += kNa;
  // The three texture coordinates lie on one line and give no direction. Only the normal is added.
  if (fDet == 0.0f) return;
  const f32 fA = fDv1 / fDet;
  const f32 fB = (1.0f - fA * fDu2) / fDu1;
  // kD is the step in space that raises the first coordinate by 1 and leaves the second alone.
  // With coordinates (0, 0), (1, 1), (0, 1): fDet = -1, fA = -1, fB = 1, so kD = kE1 - kE2, which
  // changes them by (1 - 0, 1 - 1) = (1, 0).
  const NiPoint3 kD = kE1 * fB + kE2 * fA;
  pkFrame[1] += kD;
  pkFrame[2] -= kNa.Cross(kD);
}

// Sums the share of every triangle at each of its corners, then normalises. Data without
// positions, normals or coordinates, or of a kind other than these two, leaves all frames zero.
void NiConsoleRenderer::ComputeTangentFrames(NiPoint3* pkFrames, const NiGeometryData* pkData) {
  const u32 uiVertices = std::min<u32>(pkData->GetActiveVertexCount(), pkData->GetVertexCount());
  std::memset(static_cast<void*>(pkFrames), 0, uiVertices * kFrameBytes);
  const NiPoint3* pkP = pkData->GetVertices();
  const NiPoint3* pkN = pkData->GetNormals();
  const NiPoint2* pkT = pkData->GetTextures();
  if (pkP == nullptr || pkN == nullptr || pkT == nullptr) return;
  auto Triangle = [&](u16 usA, u16 usB, u16 usC) {
    // A triangle that names a vertex past the limit is skipped whole, since its frame would lie
    // outside the buffer.
    if (usA >= uiVertices || usB >= uiVertices || usC >= uiVertices) return;
    // The corners rotate so that each comes first once: a vertex gets the edges leaving it and its
    // own normal.
    AccumulateTangentFrame(pkFrames + 3 * usA, pkP[usA], pkP[usB], pkP[usC], pkN[usA], pkT[usA], pkT[usB], pkT[usC]);
    AccumulateTangentFrame(pkFrames + 3 * usB, pkP[usB], pkP[usC], pkP[usA], pkN[usB], pkT[usB], pkT[usC], pkT[usA]);
    AccumulateTangentFrame(pkFrames + 3 * usC, pkP[usC], pkP[usA], pkP[usB], pkN[usC], pkT[usC], pkT[usA], pkT[usB]);
  };
  if (const auto* pkShape = NiKindCast<NiTriShapeData>(const_cast<NiGeometryData*>(pkData))) {
    const u16* pusList = pkShape->GetTriList();
    const u32 uiIndices = TriShapeIndexCount(pkShape);
    if (pusList == nullptr) return;
    for (u32 i = 0; i + 3 <= uiIndices; i += 3) Triangle(pusList[i], pusList[i + 1], pusList[i + 2]);
  } else if (const auto* pkStrips = NiKindCast<NiTriStripsData>(const_cast<NiGeometryData*>(pkData))) {
    const u16* pusNext = pkStrips->GetStripLists();
    if (pusNext == nullptr || pkStrips->GetStripLengths() == nullptr) return;
    for (u32 k = 0; k < pkStrips->GetStripCount(); ++k) {
      const u32 uiLength = pkStrips->GetStripLengths()[k];
      // Each three neighbouring indices form a triangle, and a strip shorter than three yields
      // none. Every second triangle has reversed winding, which is left as it is.
      for (u32 t = 0; t + 2 < uiLength; ++t) Triangle(pusNext[t], pusNext[t + 1], pusNext[t + 2]);
      // The strips share one index list, so even a strip that is too short must move the pointer
      // on by its length.
      pusNext += uiLength;
    }
  } else {
    return;
  }
  // All three vectors of each frame become unit length here, so the bump scale has to be applied
  // afterwards.
  for (u32 i = 0; i < 3 * uiVertices; ++i) Normalise(pkFrames[i]);
}

void NiConsoleRenderer::ScaleVectors(NiPoint3* pkVectors, u32 uiCount, f32 fFactor) {
  // Works in place, so a second call would multiply the factor in again. BindVertexArrays calls it
  // only right after computing the frames anew.
  for (u32 i = 0; i < uiCount; ++i) pkVectors[i] *= fFactor;
}
