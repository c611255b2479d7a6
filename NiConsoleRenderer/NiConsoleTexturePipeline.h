// The texture-stage unit: turns an object's texturing property and texture
// effects into the graphics processor's texture stages. This holds the
// unit's state (stage records, counters, what the geometry binding must
// supply) and the alpha-test unit it owns. The map layers (base, detail,
// dark, decals, glow) become stages; the texture effects (projected lights
// and shadows, environment, fog map) and the emboss bump are not built
// yet and add no stage.
#pragma once

#include "engine/Mem/MAVONew.h"
#include "platform/gx/GXTexture.h"
#include "platform/os/types.h"

class NiConsoleAlphaTestState;
class NiConsoleBlendState;
class NiConsoleRenderer;
class NiDynamicEffectState;
class NiPropertyState;
class NiConsoleTextureData;
class NiTexture;
class NiTexturingProperty;

class NiConsoleTexturePipeline {
 public:
  MAVO_ALLOC_OPERATORS

  static constexpr u32 kMaxRecords = 8;
  static constexpr u32 kNoId = 255;
  // The texture capability word: only bit 23 set.
  static constexpr u32 kCapabilities = 0x800000;

  // One texture layer's stage.
  struct StageRecord {
    void* m_pvTextureData = nullptr;  // the texture's renderer data
    u32 m_uiMagFilter = 0;            // near
    u32 m_uiMinFilter = 0;
    u32 m_uiWrapS = 1;  // repeat
    u32 m_uiWrapT = 1;
    u32 m_uiTextureSet = 0;  // the geometry's set; 0x7FFFFFFF for generated coordinates
    u32 m_uiBlendKind = 0;
    u32 m_uiPerspective = 0;
    u32 m_uiReflection = 0;
    NiTexture* m_pkBumpMap = nullptr;
    f32 m_aafEffectMatrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXTexObj m_kTexture = {};
    GXTlutObj m_kPalette = {};
    u32 m_uiPaletteName = kNoId;
    u32 m_uiTexMap = kNoId;
    u32 m_uiTexCoord = kNoId;
    u32 m_uiBumpTexMap = kNoId;
    u32 m_uiBumpTexCoord = kNoId;
  };

  // TEV source selectors of a stage.
  enum class Selector : u32 { REG0 = 0, REG1 = 1, REG2 = 2, PREV = 3, TEXTURE = 4, RASTER = 5, ZERO = 6 };

  // Creates the alpha-test unit; the blending unit is the renderer's.
  explicit NiConsoleTexturePipeline(NiConsoleBlendState* pkBlendState);
  ~NiConsoleTexturePipeline();

  NiConsoleTexturePipeline(const NiConsoleTexturePipeline&) = delete;
  NiConsoleTexturePipeline& operator=(const NiConsoleTexturePipeline&) = delete;

  // False when the alpha-test unit could not be made.
  bool IsValid() const { return m_pkAlphaTest != nullptr; }

  NiConsoleAlphaTestState* GetAlphaTestState() const { return m_pkAlphaTest; }
  NiConsoleBlendState* GetBlendState() const { return m_pkBlendState; }
  u32 GetCapabilities() const { return kCapabilities; }

  // The stages of one drawn object: the alpha test, then the texture
  // stages of its layers.
  void Apply(NiConsoleRenderer* pkRenderer, const NiPropertyState* pkProperties,
             const NiDynamicEffectState* pkEffects, const f32 (*pafView)[4], u32 uiTextureSets);

  // The single stage of a screen texture: its base map, modulated by the
  // rectangle's colours when they are used (and the mode is not replace).
  void SetupScreenTexture(NiConsoleRenderer* pkRenderer, const NiTexturingProperty* pkTexturing, bool bColors);

  // A map stage of one layer: its texture data (made or checked for
  // changes), wraps, filters and GX texture object; null when the texture
  // has no usable data or a limit is reached.
  StageRecord* AddMapStage(NiConsoleRenderer* pkRenderer, NiTexture* pkTexture, u32 uiClamp, u32 uiFilter,
                           u32 uiKind, u32 uiTextureSet);
  u32 GetTevStageCount() const { return m_uiTevStages; }
  u32 GetBoundTextureCount() const { return m_uiBoundTextures; }
  u32 GetMapStageCount() const { return m_uiMapStageCount; }
  const StageRecord& GetMapStage(u32 uiIndex) const { return m_akMapStages[uiIndex]; }

  // Read by the geometry binding after the stages were applied.
  u32 NeedsReflectionVectors() const { return m_uiEnvironmentNeedsReflection; }
  u32 NeedsTangentFrames() const { return m_uiBumpNeedsTangentFrames; }
  f32 GetBumpScale() const { return m_fBumpScale; }
  // What the layers ask of the geometry binding (set by the layers'
  // stages; tests drive the binding paths through it).
  void SetGeometryRequests(u32 uiReflection, u32 uiTangentFrames, f32 fBumpScale) {
    m_uiEnvironmentNeedsReflection = uiReflection;
    m_uiBumpNeedsTangentFrames = uiTangentFrames;
    m_fBumpScale = fBumpScale;
  }
  // Written per object by the geometry path.
  f32 (&GetModelToWorld())[3][4] { return m_aafModelToWorld; }

 private:
  void ResetObject();
  static void SetModes(StageRecord& kRecord, u32 uiClamp, u32 uiFilter, bool bMipmaps);
  bool InitTextureObject(StageRecord& kRecord, NiConsoleTextureData* pkData);
  // Loads the record's texture into the next texture map and generates its
  // coordinates; false when 8 textures are bound.
  bool BindStage(StageRecord& kRecord, u32& uiCoord, u32& uiMap);
  // One TEV stage of a blend kind; a null record is a stage without
  // texture. False when 16 stages are in use.
  bool EmitStage(StageRecord* pkRecord, u32 uiKind, Selector eX1, Selector eX2, Selector eX3, u32 uiOutput);
  void FinishStages();

  NiConsoleAlphaTestState* m_pkAlphaTest = nullptr;
  NiConsoleBlendState* m_pkBlendState;
  u32 m_uiBoundTextures = 0;
  u32 m_uiIndirectTextures = 0;
  u32 m_uiIndirectEnabled = 0;
  u32 m_uiTevStages = 0;
  u32 m_uiIndirectTevStage = 0;
  u32 m_uiPaletteCounter = 0;
  StageRecord m_akMapStages[kMaxRecords];
  u32 m_uiMapStageCount = 0;
  u32 m_uiEffectCounter = 0;
  StageRecord m_akProjectedLights[kMaxRecords];
  u32 m_uiProjectedLightCount = 0;
  StageRecord m_akProjectedShadows[kMaxRecords];
  u32 m_uiProjectedShadowCount = 0;
  StageRecord m_kEnvironment;
  u32 m_uiEnvironmentActive = 0;
  u32 m_uiEnvironmentNeedsReflection = 0;
  u32 m_uiBumpNeedsTangentFrames = 0;
  f32 m_fBumpScale = 0.0f;
  StageRecord m_kFogMap;
  u32 m_uiFogMapActive = 0;
  u32 m_uiScreenMode = 0;
  f32 m_aafModelToWorld[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};
