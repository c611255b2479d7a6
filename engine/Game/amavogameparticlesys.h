// The base of the scripted particle systems: a world object that owns a
// ring of particle records and, parallel to them, the vertex positions,
// vertex colours and sizes that a derived system draws as 3-D geometry.
// Emitters find a system by name and write new particles at its next slot.
// The base keeps everything a script says about the look of the effect:
// the colours and sizes at birth, at the midpoint and at the end of life,
// the acceleration, the floor a particle bounces on, the blend mode, the
// texture and the bound.
//
// `particles` builds the geometry; `alpha`, `alphasort` and `bound` given
// before it are kept and applied right after the next build. The updates
// and the geometry's removal act only on the geometry the system built,
// even after `nif`, `nifgroup` or `node` replaced the world object's node.
#pragma once

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiGeometry.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiTArray.h"
#include "NiMain/NiTexture.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavokelgame.h"
#include "engine/Game/mavoparticle.h"

// The most particles a system holds: one 16-bit vertex count.
constexpr s32 kMAVOMaxParticles = 65535;

// The life curves. t is the fraction of the life left (1 at birth, 0 at
// death), kept within 0-1. Without a midpoint a value runs from start to
// end; with midpoint m it reaches middle when the fraction m is left.
f32 MAVOParticleCurve(f32 start, f32 end, f32 t);
f32 MAVOParticleCurve(f32 start, f32 middle, f32 end, f32 t, f32 m);
NiColorRGBA MAVOParticleCurve(const NiColorRGBA& start, const NiColorRGBA& end, f32 t);
NiColorRGBA MAVOParticleCurve(const NiColorRGBA& start, const NiColorRGBA& middle, const NiColorRGBA& end, f32 t,
                              f32 m);

// Prints "<class> "<name>": <what>" on the debug console unless *reported
// is already set, then sets it: each object reports a fault once.
void MAVOReportParticleFault(bool* reported, const CMAVOKel* object, const char* what);

// Sets the blend functions of alpha modes 0-4 on the property; other modes
// (or no property) change nothing and answer false.
bool MAVOSetParticleBlend(NiAlphaProperty* alpha, s32 mode);
// The texture of the name from the resource manager; null for an empty name
// or one that cannot be loaded.
NiTexture* MAVOFindParticleTexture(const CMAVOString& name);
// A texturing property that modulates by the texture as its base map,
// wrapped and filtered.
NiRefPtr<NiTexturingProperty> MAVOMakeParticleTexturing(NiTexture* texture);
// The properties every particle effect draws with, added to the geometry:
// the texturing property when given, vertex colours as emissive colour,
// depth test without writes and additive blending weighted by alpha (sorted,
// passing only alpha above 0). Answers the alpha property.
NiRefPtr<NiAlphaProperty> MAVOAddParticleProperties(NiGeometry* geometry, NiTexturingProperty* texturing);

class CAMAVOGameParticleSys : public CMAVOKelGame {
 public:
  static inline u32 ms_classId = 0;

  // Makes no object: scripts create the derived systems.
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  // Fills the keyword table (once).
  static void RegisterWords();

  CAMAVOGameParticleSys(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  // The derived destructor has removed the geometry; the texture, the
  // texturing and alpha properties and the record list go here.
  ~CAMAVOGameParticleSys() override;

  // Builds the geometry over count records (1 to kMAVOMaxParticles).
  virtual void BuildGeometry(s32 count) = 0;
  virtual void DestroyGeometry() = 0;
  // The record of the slot; null past the record count.
  virtual CMAVOParticle* GetParticle(u32 index);
  virtual u32 GetParticleCount();
  // Stores the mode and sets the blend functions of modes 0-4 (others
  // change nothing); without geometry the mode waits for the next build.
  virtual void SetAlphaMode(s32 mode);
  virtual void SetBound(f32 radius);
  virtual void SetAlphaSort(s32 sorted);
  // An empty name (or one that cannot be loaded) leaves no texture.
  virtual void SetTexture(const char* name);
  virtual void SetTexture(NiTexture* texture);
  // Every live particle dies at its next update.
  virtual void KillAll() = 0;
  // The largest count `particles` takes.
  virtual s32 GetMaxParticles() const { return kMAVOMaxParticles; }

  // The keys, `particles` first; without geometry no position, matrix or
  // static. Answers 0: the children are not written.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // The geometry the system built (null before `particles`).
  NiGeometry* GetGeometry() const { return m_spGeometry; }
  NiAlphaProperty* GetAlphaProperty() const { return m_spAlpha; }
  NiTexturingProperty* GetTexturingProperty() const { return m_spTexturing; }
  NiTexture* GetTexture() const { return m_spTexture; }
  const CMAVOString& GetTextureName() const { return m_kTextureName; }
  u32 GetNextSlot() const { return m_uiNextSlot; }
  void SetNextSlot(u32 slot) { m_uiNextSlot = slot; }
  s32 GetAlphaMode() const { return m_iAlphaMode; }
  s32 GetAlphaSort() const { return m_iAlphaSort; }
  f32 GetBoundRadius() const { return m_fBoundRadius; }

  // The arrays over the records (null before `particles`), and the look.
  NiPoint3* positions = nullptr;
  NiColorRGBA* colours = nullptr;
  f32* sizes = nullptr;
  NiPoint3 acceleration{0.0f, 0.0f, -100.0f};
  NiColorRGBA startColour{1.0f, 1.0f, 1.0f, 1.0f};
  NiColorRGBA endColour{1.0f, 1.0f, 1.0f, 0.0f};
  f32 startSize = 0.0f;
  f32 endSize = 0.5f;
  NiColorRGBA middleColour{1.0f, 1.0f, 1.0f, 0.0f};
  f32 midpoint = 0.0f;  // 0: no middle stage
  f32 middleSize = 0.5f;
  s32 bounceOn = 0;
  f32 bounceHeight = 0.0f;
  s32 overbrightalt = 0;

 protected:
  // The geometry hung under the parent's node (or kept unattached, reported
  // once, without one), named (null: left unnamed) and made the node.
  void AttachGeometry(NiGeometry* geometry, const char* nodeName = "particle_sys");
  // Applies what was given before the build, then refreshes the properties.
  void FinishBuild();
  // Takes every property off the geometry, detaches it (and clears the node
  // when it is the node) and drops it and the alpha property.
  void ReleaseGeometry();
  // Deletes every record, last first.
  void DeleteRecords();
  // The property states below the geometry again after a property change.
  void RefreshProperties();
  // Prints the text on the debug console the first time only.
  void ReportOnce(const char* what);

  NiTArray<CMAVOParticle*> m_kParticles{1, 16};
  u32 m_uiNextSlot = 0;
  NiRefPtr<NiTexture> m_spTexture;
  NiRefPtr<NiTexturingProperty> m_spTexturing;
  s32 m_iAlphaMode = 0;
  f32 m_fBoundRadius = 60000.0f;
  s32 m_iAlphaSort = 0;
  CMAVOString m_kTextureName;
  NiRefPtr<NiAlphaProperty> m_spAlpha;
  NiRefPtr<NiGeometry> m_spGeometry;
  // The values given while there was no geometry, applied at the build.
  bool m_bAlphaModeWaiting = false;
  bool m_bAlphaSortWaiting = false;
  bool m_bBoundWaiting = false;
  bool m_bReported = false;
};
