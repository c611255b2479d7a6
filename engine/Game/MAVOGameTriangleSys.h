// The triangle system: a ring of ribbon segments drawn as one two-sided
// NiTriShape, four vertices and four triangles a segment. Segment i's front
// edge is vertices 4i and 4i + 1 (its front half), its back edge 4i + 2 and
// 4i + 3 (its back half). Each half drifts, spreads apart along its edge and
// fades from the start to the end colour over its life. Positions are world
// coordinates drawn through the system's own node.
//
// `bound` and `alpha` given before `triangles` are kept and applied at the
// build. The update and the geometry's removal act only on the geometry the
// system built, even after `nif` or `node` replaced the world object's node.
#pragma once

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavokelgame.h"

// The most segments a system holds: four vertices and four triangles each
// in one 16-bit count.
constexpr s32 kMAVOMaxTriangleSegments = 16383;

// One half segment: the two vertices of one edge share it.
struct MAVOTriangleHalf {
  NiPoint3 velocity{0.0f, 0.0f, 0.0f};  // the edge's first vertex moves along it, the second against it
  f32 life = 0.0f;                      // seconds left
  f32 totalLife = 0.0f;                 // life at birth
  u32 alive = 0;                        // 1 while the half lives
};

class CMAVOGameTriangleSys : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  CMAVOGameTriangleSys(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOGameTriangleSys() override;

  // The ring of n segments (1 to kMAVOMaxTriangleSegments, else nothing
  // changes) and its geometry, named "triangle_sys", hung under the
  // parent's node (kept unattached, reported once, without one); every half
  // dead, the bound 1000, the current segment 0.
  virtual void BuildGeometry(s32 segments);
  virtual void DestroyGeometry();
  // Ages, drifts, spreads and fades every live half. A system without
  // geometry skips it.
  virtual void UpdateTriangles();

  // UpdateTriangles; answers 0.
  int PreStage1(u32 argument) override;

  // Stores the mode and sets the blend functions of modes 0-4; without
  // geometry the mode waits for the next build.
  void SetAlphaMode(s32 mode);
  // The model bound's radius; without geometry it waits for the next build.
  void SetBound(f32 radius);
  // An empty name (or one that cannot be loaded) leaves no texture.
  void SetTexture(const char* name);

  NiGeometry* GetGeometry() const { return m_spGeometry; }
  NiAlphaProperty* GetAlphaProperty() const { return m_spAlpha; }
  NiTexturingProperty* GetTexturingProperty() const { return m_spTexturing; }
  s32 GetAlphaMode() const { return alphaMode; }
  const CMAVOString& GetTextureName() const { return textureName; }
  // The geometry data's positions and colours changed.
  void MarkChanged();

  MAVOTriangleHalf* halves = nullptr;
  u32 segmentCount = 0;
  NiPoint3* positions = nullptr;
  NiColorRGBA* colours = nullptr;
  u32 currentSegment = 0;
  NiPoint2* textureCoordinates = nullptr;
  s32 alphaMode = 0;
  u16* triangles = nullptr;
  NiColorRGBA startColour{1.0f, 1.0f, 0.0f, 1.0f};
  NiColorRGBA endColour{0.5f, 0.2f, 0.0f, 0.0f};
  NiPoint3 driftVelocity{0.0f, 0.0f, 0.0f};
  CMAVOString textureName;

 private:
  void ReportOnce(const char* what);

  NiRefPtr<NiTexture> m_spTexture;
  NiRefPtr<NiTexturingProperty> m_spTexturing;
  NiRefPtr<NiAlphaProperty> m_spAlpha;
  NiRefPtr<NiGeometry> m_spGeometry;
  f32 m_fBoundRadius = 1000.0f;
  bool m_bAlphaModeWaiting = false;
  bool m_bBoundWaiting = false;
  bool m_bReported = false;
};
