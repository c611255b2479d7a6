// Which textures the geometry below is drawn with and how they combine with
// its lit colour. The property keeps a table of texture maps in fixed slots:
// base, dark, detail, gloss, glow, bump (a bump map with its luminance and
// bump-matrix values) and any number of decal maps after them. Each map
// names a texture (counted) and carries its own wrapping, filtering and
// texture-coordinate set. The property owns the maps in its table.
#pragma once

#include "NiMain/NiPropertyClass.h"
#include "NiMain/NiTexture.h"

class NiTexturingProperty;

// One texture map (not a scene object; made with the engine's new).
class NiTexturingPropertyMap {
 public:
  MAVO_ALLOC_OPERATORS

  enum ClampMode : u32 { CLAMP_S_CLAMP_T = 0, CLAMP_S_WRAP_T = 1, WRAP_S_CLAMP_T = 2, WRAP_S_WRAP_T = 3 };
  enum FilterMode : u32 {
    FILTER_NEAREST = 0,
    FILTER_BILERP = 1,
    FILTER_TRILERP = 2,
    FILTER_NEAREST_MIPNEAREST = 3,
    FILTER_NEAREST_MIPLERP = 4,
    FILTER_BILERP_MIPNEAREST = 5,
  };
  static constexpr u32 kClampModeCount = 4;
  static constexpr u32 kFilterModeCount = 6;
  static const char* const kClampNames[kClampModeCount];
  static const char* const kFilterNames[kFilterModeCount];

  explicit NiTexturingPropertyMap(NiTexture* pkTexture = nullptr, u32 eClamp = WRAP_S_WRAP_T,
                                  u32 eFilter = FILTER_NEAREST, u32 uiTexCoord = 0)
      : m_spTexture(pkTexture), m_eClamp(eClamp), m_eFilter(eFilter), m_uiTexCoord(uiTexCoord) {}
  virtual ~NiTexturingPropertyMap() = default;
  NiTexturingPropertyMap(const NiTexturingPropertyMap&) = default;
  NiTexturingPropertyMap& operator=(const NiTexturingPropertyMap&) = default;

  // The map record; the texture's link id is queued when read.
  virtual void LoadBinary(NiStream& kStream);
  virtual void SaveBinary(NiStream& kStream);

  // Equal textures (both none, or this texture's Equals accepts the
  // other's) and equal fields.
  bool operator==(const NiTexturingPropertyMap& kOther) const;

  NiRefPtr<NiTexture> m_spTexture;
  u32 m_eClamp;
  u32 m_eFilter;
  u32 m_uiTexCoord;
  s16 m_sL = 0;
  s16 m_sK = -75;
};

// The map of the bump slot: a map with the luminance scale and offset and
// the 2x2 bump matrix.
class NiTexturingPropertyBumpMap : public NiTexturingPropertyMap {
 public:
  using NiTexturingPropertyMap::NiTexturingPropertyMap;

  // The map record, then the six values.
  void LoadBinary(NiStream& kStream) override;
  void SaveBinary(NiStream& kStream) override;

  bool operator==(const NiTexturingPropertyBumpMap& kOther) const;

  f32 m_fLumaScale = 1.0f;
  f32 m_fLumaOffset = 0.0f;
  f32 m_fBumpMat00 = 0.5f;
  f32 m_fBumpMat01 = 0.0f;
  f32 m_fBumpMat10 = 0.0f;
  f32 m_fBumpMat11 = 0.5f;
};

class NiTexturingProperty : public NiPropertyClass<NiTexturingProperty, NiProperty::TEXTURING> {
  NiDeclareRTTI

      public : enum ApplyMode : u32 {
        APPLY_REPLACE = 0,
        APPLY_DECAL = 1,
        APPLY_MODULATE = 2,
        APPLY_HILIGHT = 3,
        APPLY_HILIGHT2 = 4
      };
  enum Slot : u32 {
    BASE_INDEX = 0,
    DARK_INDEX = 1,
    DETAIL_INDEX = 2,
    GLOSS_INDEX = 3,
    GLOW_INDEX = 4,
    BUMP_INDEX = 5,
    DECAL_BASE = 6
  };

  // "APPLY_MODULATE" and seven empty slots.
  NiTexturingProperty();
  // Deletes every map of the table.
  ~NiTexturingProperty() override;

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  u32 GetApplyMode() const { return m_eApplyMode; }
  void SetApplyMode(u32 eMode) { m_eApplyMode = eMode; }
  bool IsMultiTexture() const { return m_bMultiTexture != 0; }
  u32 GetDecalCount() const { return m_uiDecalCount; }
  // The map of a slot (null when empty or beyond the used size) and the
  // used size of the table.
  NiTexturingPropertyMap* GetMap(u32 uiSlot) const { return m_kMaps.GetAt(uiSlot); }
  u32 GetMapCount() const { return m_kMaps.GetSize(); }
  NiTexturingPropertyBumpMap* GetBumpMap() const;

  // Stores the map at the slot when the slot lies within the table's
  // capacity (the table never grows here), then brings the multi-texture
  // flag up to date unless the slot is the base slot. Takes ownership of
  // the map; a map it replaces is the caller's to delete. Callers store
  // only a bump map in the bump slot.
  void SetMap(u32 uiSlot, NiTexturingPropertyMap* pkMap);
  // The flag is 1 when the map is not null, else when any slot from 1 up
  // holds a map.
  void UpdateMultiTextureFlag(const NiTexturingPropertyMap* pkMap);
  // Gives the base slot a default map when it has none, then makes the
  // texture the base map's texture.
  void SetBaseMapTexture(NiTexture* pkTexture);

  // The object as a texture when it is one, else null.
  static NiTexture* AsTexture(NiObject* pkObject);

  // The member copy of NewClone: the base members, the apply mode, decal
  // count and flag, and a copy of every map (sharing its texture).
  void CopyMembersTo(NiTexturingProperty* pkClone);

 private:
  // Slot 5 is always handled as a bump map: a plain map stored there by
  // mistake is read through a bump map holding its fields and the bump
  // defaults.
  static NiTexturingPropertyBumpMap AsBumpMap(const NiTexturingPropertyMap& kMap);

  u32 m_eApplyMode = APPLY_MODULATE;
  u32 m_bMultiTexture = 0;
  NiTArray<NiTexturingPropertyMap*> m_kMaps{7, 1};
  u32 m_uiDecalCount = 0;
};

// Registers the loaders of the lights, the texture effect, the texturing
// property (and its default instance) and the switch, animation-switch, LOD,
// billboard, BSP and sort-adjust nodes. Idempotent; the program calls it at
// start-up before any property state is made.
void NiRegisterLightingClasses();
