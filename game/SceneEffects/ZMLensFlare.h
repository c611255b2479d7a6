// The sun's lens flare for one camera: seven textured sprites strung along
// the line from the sun's place in the view through the view's centre, and
// a glare over the whole view, all drawn additively on top of the camera's
// picture and within its viewport (the whole screen for one player, the
// player's part of it in a split screen). It is a plug-in under a game
// camera; every view that wants a flare carries its own. The sun is the
// room's "sundummy" node; the camera sees the flare only while it stands
// inside the horizontal extent of the room's "sunbox" geometry and the sun
// projects into the central part of the view. The sprites fade as the sun
// moves away from the view's centre.
//
// The first frame sets up (and draws nothing); from the second frame on
// the flare is placed. A room without "sundummy", or without a "sunbox"
// geometry that still holds its vertices, removes the flare in its first
// frame; so does a parent that is not a game camera (it cannot project).
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRect.h"
#include "NiMain/NiRefPtr.h"
#include "NiMain/NiScreenPolygon.h"
#include "engine/Plugin/AMAVOPlugin.h"

class CMAVOGameCamera;

// The screen effects' shared pieces: a four-corner screen polygon at
// (0.4, 0.4) .. (0.6, 0.6) with the texture coordinates, no vertex
// colours; the polygon's change bits for positions, colours and texture
// coordinates; the fixed camera under which screen polygons are drawn in
// 0 .. 1 coordinates of the viewport `port` (by default the whole screen),
// and only there (handed to the display's renderer, if any).
NiScreenPolygon* ZMMakeScreenQuad(const NiPoint2 textureCoordinates[4]);
constexpr u16 kZMScreenPolygonChanged = 0x7;
void ZMSetFixedScreenCamera(const NiRect& port = NiRect(0.0f, 1.0f, 1.0f, 0.0f));
// The parent when it is a game camera (subclasses included), else null.
CMAVOGameCamera* ZMParentGameCamera(CMAVOKel* object);

class ZMLensFlare : public CAMAVOPlugin {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Elements 1 to 7 are sprites, 8 the glare.
  static constexpr u32 kElements = 8;
  struct Element {
    const char* texture;  // "" for none
    NiColor colour;
    f32 factor;
    f32 halfSize;
  };
  static const Element ms_elements[kElements];

  ZMLensFlare(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~ZMLensFlare() override;

  // The per-frame placement (once the sun is known), then the set-up while
  // not done. Answers 1 (removed) when the room has no sun or sun box, or
  // the parent is no game camera.
  int PreStage1(u32 argument) override;
  // Draws the eight polygons under the fixed camera while visible.
  int PreStage2(u32 argument) override;

  // Gives the polygon its texture (none for an empty name), a material of
  // the colour (kept in *material) and the additive alpha property.
  virtual void SetUpFlarePolygon(NiScreenPolygon* polygon, NiRefPtr<NiMaterialProperty>* material,
                                 CMAVOString textureName, NiColor colour);

  // Element n (1 to 8): its polygon and material fields.
  NiRefPtr<NiScreenPolygon>& Polygon(u32 element);
  NiRefPtr<NiMaterialProperty>& Material(u32 element);

  bool setUpDone = false;
  NiRefPtr<NiAVObject> sunNode;
  bool visible = false;
  NiRefPtr<NiScreenPolygon> polygon4;
  NiRefPtr<NiScreenPolygon> polygon7;
  NiRefPtr<NiMaterialProperty> material7;
  NiRefPtr<NiMaterialProperty> material4;
  NiRefPtr<NiScreenPolygon> polygon6;
  NiRefPtr<NiScreenPolygon> polygon5;
  NiRefPtr<NiScreenPolygon> polygon3;
  NiRefPtr<NiMaterialProperty> material6;
  NiRefPtr<NiMaterialProperty> material5;
  NiRefPtr<NiMaterialProperty> material3;
  NiPoint3 boxMinimum{0.0f, 0.0f, 0.0f};
  NiPoint3 boxMaximum{0.0f, 0.0f, 0.0f};
  NiRefPtr<NiScreenPolygon> polygon1;
  NiRefPtr<NiMaterialProperty> material1;
  NiRefPtr<NiScreenPolygon> polygon2;
  NiRefPtr<NiMaterialProperty> material2;
  NiRefPtr<NiScreenPolygon> polygon8;
  NiRefPtr<NiMaterialProperty> material8;
  // The camera's viewport at the last placing: the polygons' 0 .. 1 square.
  NiRect port{0.0f, 1.0f, 1.0f, 0.0f};

 private:
  // The set-up steps; false when the room lacks the sun or its box.
  bool SetUp();
  void Place(CMAVOGameCamera* camera);
};
