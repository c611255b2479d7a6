/*
 * Builds a movable window out of GUI polygons and runs its dragging, resizing and closing. The
 * constructor lays out the client area, title bar, drop shadow and close button; the script can
 * then set the title and make the window resizable, which adds a grip. The parts have fixed ids,
 * and OnEvent goes by the id of the item an event names, so a part takes its role from its id
 * alone. Dragging by the title fades the window step by step, and a click restores its alpha.
 */
#include "engine/Gui/MAVOCompDialogFrame.h"

#include <cmath>
#include <iterator>

#include "engine/Gui/MAVOCompFrame.h"
#include "engine/Gui/MAVOGUIAutoText.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIHoverText.h"
#include "engine/System/MAVOScriptArgs.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

const NiColorRGBA kWindow(1.0f, 1.0f, 1.0f, 0.25f);
const NiColorRGBA kClient(0.25f, 0.25f, 0.5f, 1.0f);
const NiColorRGBA kTitleRed(1.0f, 0.0f, 0.0f, 1.0f);
const NiColorRGBA kTitleYellow(1.0f, 1.0f, 0.0f, 1.0f);
const NiColorRGBA kCompDialogFrameWhite(1.0f, 1.0f, 1.0f, 1.0f);
const NiColorRGBA kBlack(0.0f, 0.0f, 0.0f, 1.0f);
const NiColorRGBA kButtonLight(0.8f, 0.8f, 0.8f, 1.0f);
const NiColorRGBA kButtonMiddle(0.5f, 0.5f, 0.5f, 1.0f);
const NiColorRGBA kButtonDark(0.2f, 0.2f, 0.2f, 1.0f);
const NiColorRGBA kTitleText(1.0f, 1.0f, 1.0f, 0.9f);

// The title bar's font.
constexpr const char* kTitleFont = "data\\fonts\\farialsm";

CMAVOCompDialogFrame* CompDialogFrameCurrent(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CMAVOCompDialogFrame*>(reader->GetCurrentObject());
}

CMAVOCompFrame* Outline(CMAVOGUI* parent, f32 thickness, const NiColorRGBA& colour) {
  auto* outline = static_cast<CMAVOCompFrame*>(CMAVOCompFrame::Create(parent));
  outline->SetOffset(0.0f);
  outline->SetThickness(thickness);
  outline->SetColour(colour);
  return outline;
}

// The four colours go to corners 0 to 3 in order. Build calls this twice for the close button with
// light and dark exchanged, which turns its shading round while the pointer is on it.
void SetCorners(CMAVOGUIAutoIcon* icon, const NiColorRGBA& c0, const NiColorRGBA& c1, const NiColorRGBA& c2,
                const NiColorRGBA& c3, bool hover) {
  const NiColorRGBA* colours[4] = {&c0, &c1, &c2, &c3};
  for (u32 corner = 0; corner < 4; ++corner) {
    if (hover) {
      icon->SetHoverColour(*colours[corner], corner);
    } else {
      icon->SetColour(*colours[corner], corner);
    }
  }
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOCompDialogFrame)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kCompDialogFrameKeywords[] = {{"title", CMAVOCompDialogFrame::ScriptTitle},
                                                          {"resizable", CMAVOCompDialogFrame::ScriptResizable}};
MAVOKelScriptMethod s_compDialogFrameMethods[std::size(kCompDialogFrameKeywords) + 1] = {};

}  // namespace

void CMAVOCompDialogFrame::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOGUIPoly::ms_classId, s_compDialogFrameMethods);
}

void CMAVOCompDialogFrame::RegisterWords() {
  MAVORegisterScriptWords(s_compDialogFrameMethods, kCompDialogFrameKeywords);
}

int CMAVOCompDialogFrame::ScriptTitle(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOString text;
  if (MAVOReadArgString(reader, text)) CompDialogFrameCurrent(reader)->SetTitle(text.c_str());
  return 1;
}

// Takes flags, width and height. The size is a floor, not a new size: a window of 200 by 200 given
// 150 and 250 becomes 200 by 250, and its grip cannot take it below 150 by 250. With incomplete
// arguments nothing changes.
int CMAVOCompDialogFrame::ScriptResizable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  s32 flags = 0;
  f32 width = 0.0f;
  f32 height = 0.0f;
  if (!MAVOReadArgInt(reader, flags) || !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, width) ||
      !MAVOReadArgComma(reader) || !MAVOReadArgFloat(reader, height)) {
    return 1;
  }
  CMAVOCompDialogFrame* frame = CompDialogFrameCurrent(reader);
  if (frame->rectposition.h < height) frame->rectposition.h = height;
  if (frame->rectposition.w < width) frame->rectposition.w = width;
  frame->resizeFlags = flags;
  frame->minWidth = width;
  frame->minHeight = height;
  frame->MakeResizeGrip();
  return 1;
}

CMAVOCompDialogFrame::CMAVOCompDialogFrame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOGUIPoly(parent, registration) {
  Build();
}

// Runs inside the constructor, so derived classes find clientArea and titleBar ready in their own
// constructors. The title text and the grip are made later, by SetTitle and MakeResizeGrip.
void CMAVOCompDialogFrame::Build() {
  SetColour(kWindow, MAVO_GUI_ALLCORNERS);
  SetSize(200.0f, 200.0f);

  // The client area: from 22 below the top to 1 inside the other sides.
  clientArea = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(this));
  clientArea->SetColour(kClient, MAVO_GUI_ALLCORNERS);
  clientArea->alignarea = MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT | MAVO_ALIGN_EXPAND_BOTTOM;
  // The right and bottom sides come from rectalign, so the area follows the window's size: at 200
  // by 200 it is 198 wide and 177 high.
  clientArea->rectposition = CMAVOGUIArea(0.0f, 22.0f, 1.0f, 1.0f);
  clientArea->rectalign = CMAVOGUIRect(1.0f, -1.0f, 0.0f, -1.0f);
  Outline(clientArea, 2.0f, kCompDialogFrameWhite)->topEdge->enablestage = 0;

  // The title bar, red to yellow from left to right.
  titleBar = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(this));
  titleBar->id = MAVO_DIALOG_TITLE_ID;
  titleBar->alignarea = MAVO_ALIGN_TOP | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT;
  titleBar->rectposition = CMAVOGUIArea(0.0f, 0.0f, 1.0f, 20.0f);
  titleBar->rectalign = CMAVOGUIRect(1.0f, -1.0f, 1.0f, 0.0f);
  titleBar->SetColour(kTitleRed, MAVO_GUI_TOPLEFT);
  titleBar->SetColour(kTitleRed, MAVO_GUI_BOTTOMLEFT);
  titleBar->SetColour(kTitleYellow, MAVO_GUI_BOTTOMRIGHT);
  titleBar->SetColour(kTitleYellow, MAVO_GUI_TOPRIGHT);
  Outline(titleBar, 2.0f, kCompDialogFrameWhite);

  // The drop shadow, right and below, darkening what lies under it.
  const struct {
    u32 rules;
    CMAVOGUIRect align;
  } shadows[] = {
      {MAVO_ALIGN_RIGHT_OUTER | MAVO_ALIGN_EXPAND_TOP | MAVO_ALIGN_EXPAND_BOTTOM,
       CMAVOGUIRect(0.0f, 1.0f, 10.0f, 11.0f)},
      {MAVO_ALIGN_BOTTOM_OUTER | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_RIGHT,
       CMAVOGUIRect(10.0f, 1.0f, 0.0f, 1.0f)},
  };
  // The first strip runs past the window's bottom and covers the corner; the second ends at the
  // window's right side, so the blended strips do not darken the corner twice.
  for (const auto& s : shadows) {
    auto* shadow = static_cast<CMAVOGUIPoly*>(CMAVOGUIPoly::Create(this));
    shadow->alignarea = s.rules;
    shadow->rectposition = CMAVOGUIArea(10.0f, 10.0f, 10.0f, 10.0f);
    shadow->rectalign = s.align;
    shadow->SetColour(kWindow, MAVO_GUI_ALLCORNERS);
    shadow->flag = MAVO_GUI_IGNORE_COLLISION;
    shadow->SetBlendMode(2);
  }

  // The close button at the title bar's right end: only its inner parts
  // are hit by the pointer.
  auto* close = static_cast<CMAVOGUIAutoIcon*>(CMAVOGUIAutoIcon::Create(titleBar));
  close->id = MAVO_DIALOG_CLOSE_ID;
  close->alignarea = MAVO_ALIGN_RIGHT | MAVO_ALIGN_TOP | MAVO_ALIGN_EXPAND_BOTTOM;
  close->rectposition = CMAVOGUIArea(0.0f, 0.0f, 18.0f, 1.0f);
  close->rectalign = CMAVOGUIRect(0.0f, -1.0f, 1.0f, -1.0f);
  SetCorners(close, kButtonLight, kButtonMiddle, kButtonDark, kButtonMiddle, false);
  SetCorners(close, kButtonDark, kButtonMiddle, kButtonLight, kButtonMiddle, true);
  close->flag = static_cast<u16>(close->flag | MAVO_GUI_NO_HIT);
  Outline(close, 1.0f, kBlack);

  auto* inner = static_cast<CMAVOGUIAutoIcon*>(CMAVOGUIAutoIcon::Create(close));
  // The button's three nested parts share the close id, so OnEvent needs one test whichever of
  // them an event names.
  inner->id = MAVO_DIALOG_CLOSE_ID;
  inner->alignarea = MAVO_ALIGN_RIGHT | MAVO_ALIGN_TOP | MAVO_ALIGN_EXPAND_LEFT | MAVO_ALIGN_EXPAND_BOTTOM;
  inner->rectposition = CMAVOGUIArea(0.0f, 0.0f, 1.0f, 1.0f);
  inner->rectalign = CMAVOGUIRect(3.0f, -3.0f, 3.0f, -3.0f);
  inner->SetColour(kButtonMiddle, MAVO_GUI_ALLCORNERS);
  inner->flag = static_cast<u16>(inner->flag | MAVO_GUI_NO_HIT);

  auto* label = static_cast<CMAVOGUIHoverText*>(CMAVOGUIHoverText::Create(inner));
  label->id = MAVO_DIALOG_CLOSE_ID;
  label->alignarea = MAVO_ALIGN_PERCENT_WIDTH | MAVO_ALIGN_PERCENT_HEIGHT;
  label->rectpercent = CMAVOGUIRect(60.0f, 0.0f, 60.0f, 0.0f);
  label->SetFont(kMAVOCompFont);
  label->spaceWidth = 3;
  label->letterGap = 1;
  label->clip = 0;
  label->SetColour(kBlack, MAVO_GUI_ALLCORNERS);
  label->SetHoverColour(kCompDialogFrameWhite, MAVO_GUI_ALLCORNERS);
  label->SetText("X");
}

void CMAVOCompDialogFrame::SetTitle(const char* text) {
  // The old text goes first, so that calling again replaces the title and does not stack two.
  delete titleText;
  titleText = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(titleBar));
  titleText->id = MAVO_DIALOG_TITLE_ID;
  // The text lies over the bar and would otherwise be in the pointer's way; passed over, it leaves
  // the bar beneath to be hit.
  titleText->flag = MAVO_GUI_IGNORE_COLLISION;
  titleText->alignarea = MAVO_ALIGN_PERCENT_HEIGHT;
  titleText->rectposition = CMAVOGUIArea(4.0f, 1.0f, 0.0f, 0.0f);
  titleText->rectpercent = CMAVOGUIRect(0.0f, 0.0f, 50.0f, 0.0f);
  titleText->SetFont(kTitleFont);
  titleText->spaceWidth = 3;
  titleText->letterGap = 1;
  titleText->SetColour(kTitleText, MAVO_GUI_ALLCORNERS);
  titleText->SetText(text);
}

void CMAVOCompDialogFrame::MakeResizeGrip() {
  // One grip is enough: a repeated resizable changes the flags and minimum sizes but finds the
  // grip already there.
  if (FindById(MAVO_DIALOG_GRIP_ID) != nullptr) return;
  auto* grip = static_cast<CMAVOGUIAutoIcon*>(CMAVOGUIAutoIcon::Create(clientArea));
  grip->id = MAVO_DIALOG_GRIP_ID;
  grip->alignarea = MAVO_ALIGN_RIGHT | MAVO_ALIGN_BOTTOM;
  grip->rectposition = CMAVOGUIArea(0.0f, 0.0f, 8.0f, 8.0f);
  grip->rectalign = CMAVOGUIRect(0.0f, 2.0f, 0.0f, 2.0f);
  grip->SetColour(NiColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), MAVO_GUI_ALLCORNERS);
  grip->SetHoverColour(kCompDialogFrameWhite, MAVO_GUI_ALLCORNERS);
}

int CMAVOCompDialogFrame::OnEvent(CAMAVOEvent* event) {
  // The base class goes first, and whatever it handles ends here: such an event neither moves,
  // fades nor closes the window.
  if (CMAVOGUIPoly::OnEvent(event) != 0) return 1;
  if (event == nullptr || event->typeId != CMAVOGUIEvent::GetType()) return 0;
  auto* e = static_cast<CMAVOGUIEvent*>(event);
  const s32 partId = e->item != nullptr ? e->item->id : 0;
  if (e->code == MAVO_GUI_DRAG) {
    // Drawn on top of its siblings.
    if (CMAVOKelChildList* parent = GetParent()) parent->MoveToBack(this);
    const f32 dx = e->deltaX;
    const f32 dy = e->deltaY;
    if (partId == MAVO_DIALOG_TITLE_ID) {
      rectposition.x += dx;
      rectposition.y += dy;
      // Each step costs alpha by its length, 200 units for a full 1: a move of 30 and 40 is 50
      // long, so 0.9 drops to 0.65. The floor of 0.1 keeps a long drag from making the window
      // vanish.
      alpha = std::fmax(alpha - std::sqrt(dx * dx + dy * dy) / 200.0f, 0.1f);
      flag = static_cast<u16>(flag | MAVO_GUI_OWN_ALPHA);
      return 1;
    }
    if (partId == MAVO_DIALOG_GRIP_ID) {
      // Bit 1 frees the width and bit 2 the height, so flags of 3 free both. Shrinking stops at
      // the minimum: 200 wide with a minimum of 150 and a step of -80 gives 150, not 120. Unlike a
      // title drag, this one returns 0.
      if ((resizeFlags & 1) != 0) rectposition.w = std::fmax(rectposition.w + dx, minWidth);
      if ((resizeFlags & 2) != 0) rectposition.h = std::fmax(rectposition.h + dy, minHeight);
    }
    return 0;
  }
  if (e->code == MAVO_GUI_CLICK) {
    // Any click that gets here restores the alpha, not only one on the title, which ends the fade
    // left by a drag.
    flag = static_cast<u16>(flag | MAVO_GUI_OWN_ALPHA);
    alpha = 0.9f;
    if (partId == MAVO_DIALOG_CLOSE_ID) {
      // Closing only hides: the window and its contents are not deleted here.
      SetVisible(false);
      return 1;
    }
  }
  return 0;
}
