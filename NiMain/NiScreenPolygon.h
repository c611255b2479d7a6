// A polygon drawn straight in screen space, outside the scene graph: its
// positions (x and y in 0..1 screen units, z in 0..1 depth), optional
// texture coordinates and colours, and its own set of properties. The GUI
// and the game's effects make them; cameras draw those they hold.
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiPropertyState.h"

class NiRenderer;

class NiScreenPolygon : public NiObject {
  NiDeclareRTTI

      public :
      // Bits of the renderer flags: the changed bit (set when the camera's
      // frustum changes) and the bit a renderer sets when it made its packed
      // colour array.
      enum : u16 {
        CHANGED = 0x0001,
        PACKED_COLORS = 0x0002
      };

  // Copies each given array; a default property state.
  NiScreenPolygon(u16 usVertices, const NiPoint3* pkVertex, const NiPoint2* pkTexture, const NiColorRGBA* pkColor);
  // Every renderer drops its data for the polygon first.
  ~NiScreenPolygon() override;

  // The loader's empty polygon: no vertices, a default property state.
  static NiObject* Create();

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  // Draws with no effect state and the polygon's property state.
  void Draw(NiRenderer* pkRenderer);
  // Every entry holding the property goes back to its type's default.
  void RemoveProperty(NiProperty* pkProperty);

  NiPropertyState* GetPropertyState() const { return m_spPropertyState; }
  u16 GetVertexCount() const { return m_usVertices; }
  NiPoint3* GetVertices() const { return m_pkVertex; }
  NiPoint2* GetTextures() const { return m_pkTexture; }
  NiColorRGBA* GetColors() const { return m_pkColor; }
  u16 GetRendererFlags() const { return m_usRendererFlags; }
  void SetRendererFlags(u16 usFlags) { m_usRendererFlags = usFlags; }
  // The renderer's packed colour array (an engine block the renderer owns;
  // freed here when no renderer purged it).
  void* GetRendererData() const { return m_pvRendererData; }
  void SetRendererData(void* pvData) { m_pvRendererData = pvData; }

 private:
  NiScreenPolygon();

  NiRefPtr<NiPropertyState> m_spPropertyState;
  u16 m_usVertices = 0;
  NiPoint3* m_pkVertex = nullptr;
  NiPoint2* m_pkTexture = nullptr;
  NiColorRGBA* m_pkColor = nullptr;
  u16 m_usRendererFlags = 0;
  void* m_pvRendererData = nullptr;
};
