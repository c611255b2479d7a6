/*
 * Builds a rectangular outline from four child polygons and keeps it in step with two stored
 * numbers, the offset and the thickness. The constructor runs Build, which makes the edges and
 * then calls SetOffset; that stores the offset, moves the edges and hands over to SetThickness for
 * their sizes and spans. The edges must exist before a setter runs, as the setters use the four
 * pointers unchecked.
 */
#include "engine/Gui/MAVOCompFrame.h"

#include "engine/System/mavokelregistrationmanager.h"

MAVO_DEFINE_CREATE(CMAVOCompFrame)

void CMAVOCompFrame::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, nullptr);
}

CMAVOCompFrame::CMAVOCompFrame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {
  Build();
}

void CMAVOCompFrame::StoreLayoutRect() { layoutRect = CMAVOGUIArea(0.0f, 0.0f, 0.0f, 0.0f); }

void CMAVOCompFrame::Build() {
  alignarea = MAVO_ALIGN_LEFT | MAVO_ALIGN_TOP | MAVO_ALIGN_EXPAND_RIGHT | MAVO_ALIGN_EXPAND_BOTTOM;
  rectalign = CMAVOGUIRect();
  // The constructor's propagatestage stays set, so the layout pass still reaches the edges
  // although the frame itself is disabled.
  enablestage = 0;
  flag = MAVO_GUI_IGNORE_COLLISION;
  const NiColorRGBA red(1.0f, 0.0f, 0.0f, 1.0f);
  const auto makeEdge = [this, &red](u32 rules) {
    auto* edge = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(this));
    edge->rectposition = CMAVOGUIArea(0.0f, 0.0f, 1.0f, 1.0f);
    edge->SetColour(red, MAVO_GUI_ALLCORNERS);
    edge->flag = MAVO_GUI_IGNORE_COLLISION;
    edge->alignarea = rules;
    return edge;
  };
  bottomEdge = makeEdge(MAVO_ALIGN_BOTTOM_OUTER | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT);
  topEdge = makeEdge(MAVO_ALIGN_TOP_OUTER | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT);
  leftEdge = makeEdge(MAVO_ALIGN_LEFT_OUTER | MAVO_ALIGN_EXPAND_TOP | MAVO_ALIGN_EXPAND_BOTTOM);
  rightEdge = makeEdge(MAVO_ALIGN_RIGHT_OUTER | MAVO_ALIGN_EXPAND_TOP | MAVO_ALIGN_EXPAND_BOTTOM);
  SetOffset(offset);
}

void CMAVOCompFrame::SetOffset(f32 d) {
  offset = d;
  bottomEdge->rectalign.bottom = d;
  topEdge->rectalign.top = -d;
  leftEdge->rectalign.left = -d;
  rightEdge->rectalign.right = d;
  SetThickness(thickness);
}

void CMAVOCompFrame::SetThickness(f32 t) {
  thickness = t;
  const f32 d = offset;
  for (CMAVOGUIPoly* edge : {bottomEdge, topEdge, leftEdge, rightEdge}) {
    edge->rectposition.w = t;
    edge->rectposition.h = t;
  }
  // The top and bottom edges run across the corners.
  for (CMAVOGUIPoly* edge : {bottomEdge, topEdge}) {
    // With t 1 and d 0 on a parent 100 wide, the edge runs from -1 to 101 and fills both corners.
    edge->rectalign.left = -(t + d);
    edge->rectalign.right = t + d;
  }
  for (CMAVOGUIPoly* edge : {leftEdge, rightEdge}) {
    edge->rectalign.top = -d;
    edge->rectalign.bottom = d;
  }
}

void CMAVOCompFrame::SetColour(const NiColorRGBA& colour) {
  for (CMAVOGUIPoly* edge : {bottomEdge, topEdge, leftEdge, rightEdge}) edge->SetColour(colour, MAVO_GUI_ALLCORNERS);
}
