// The outline of the window kit: four thin polygons, one per side, held in
// place by alignment rules so that the outline follows its parent item
// whatever its size. The kit's components (bars, list boxes, text entries,
// dialog frames) give themselves an outline by making a frame child and
// setting its offset, thickness and colour. The frame's own polygon is never
// drawn; only its edges are.
//
// For thickness t and offset d, in the parent's coordinates (width W,
// height H): the top edge runs from x -(t + d) to W + t + d at y -t - d, the
// bottom edge the same at y H + d, each t high; the left edge at x -t - d
// and the right edge at x W + d run from y -d to H + d, each t wide. With
// the defaults (t 1, d -1) the outline is the parent's outermost pixel on
// every side; with d 0 it lies just outside the parent.
//
// No keywords of its own.
#pragma once

#include "engine/Gui/MAVOGUIPoly.h"

// The font of the kit's texts (list entries, bar values, text entries).
inline constexpr const char* kMAVOCompFont = "data\\fonts\\feuro";

class CMAVOCompFrame : public CMAVOGUIPoly {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  // Builds the edges.
  CMAVOCompFrame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CMAVOCompFrame() override = default;

  // The layout rectangle is (0, 0, 0, 0): the frame's size comes from its
  // alignment alone, which makes it cover its parent.
  void StoreLayoutRect() override;
  // Run once by the constructor: the frame's alignment, the four red edges,
  // then the stored offset and thickness.
  virtual void Build();

  // Stores the offset, moves the edges, then applies the thickness again.
  void SetOffset(f32 d);
  // Stores the thickness, resizes and moves the edges.
  void SetThickness(f32 t);
  // All four corners of all four edges.
  void SetColour(const NiColorRGBA& colour);

  f32 thickness = 1.0f;
  f32 offset = -1.0f;
  CMAVOGUIPoly* bottomEdge = nullptr;
  CMAVOGUIPoly* topEdge = nullptr;
  CMAVOGUIPoly* leftEdge = nullptr;
  CMAVOGUIPoly* rightEdge = nullptr;
};
