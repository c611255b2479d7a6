// A list of screen rectangles cut from one texture (text glyphs, icons,
// overlays), drawn in screen pixels over a camera's view.
#pragma once

#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiObject.h"
#include "NiMain/NiTexturingProperty.h"

class NiRenderer;
class NiTexture;

class NiScreenTexture : public NiObject {
  NiDeclareRTTI

      public :
      // Pixel values are screen pixels (a negative top or left counts from the
      // bottom or right edge); the texture values are the texel position of the
      // rectangle's top-left corner.
      struct ScreenRect {
    s16 m_sPixTop = 0;
    s16 m_sPixLeft = 0;
    u16 m_usPixWidth = 0;
    u16 m_usPixHeight = 0;
    u16 m_usTexTop = 0;
    u16 m_usTexLeft = 0;
    NiColorRGBA m_kColor;
    bool operator==(const ScreenRect& kOther) const;
  };

  // A replace-mode texturing property whose base map holds the texture,
  // clamped in both directions; no rectangles.
  explicit NiScreenTexture(NiTexture* pkTexture);
  // Every renderer drops its data for the screen texture first.
  ~NiScreenTexture() override;

  // The loader's empty screen texture.
  static NiObject* Create();

  NiObject* NewClone() override;
  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;

  // Appends a rectangle (the capacity doubles first when the set is full)
  // and answers its index.
  u32 AddRect(s16 sPixTop, s16 sPixLeft, u16 usPixWidth, u16 usPixHeight, u16 usTexTop, u16 usTexLeft,
              const NiColorRGBA& kColor);
  // Empties the set; the array stays.
  void RemoveAllRects() { m_uiCount = 0; }
  void Draw(NiRenderer* pkRenderer);

  u32 GetRectCount() const { return m_uiCount; }
  u32 GetRectCapacity() const { return m_uiCapacity; }
  const ScreenRect& GetRect(u32 uiIndex) const { return m_pkRects[uiIndex]; }
  NiTexturingProperty* GetTexturingProperty() const { return m_spTexProp; }

 private:
  NiScreenTexture();
  // Grows the array to hold uiCapacity rectangles; false without memory.
  bool Reserve(u32 uiCapacity);

  ScreenRect* m_pkRects = nullptr;
  u32 m_uiCapacity = 0;
  u32 m_uiCount = 0;
  NiRefPtr<NiTexturingProperty> m_spTexProp;
};

// Enters both screen classes in the model-file loader and installs the
// operations through which cameras read and draw them.
void NiRegisterScreenClasses();
