/*
 * Shows a text over a GUI item and fades it out by the frame time. Show builds the text and starts
 * the countdown; PreStage1 derives the height and alpha from it and asks for the message's
 * deletion at the end, whereupon the destructor takes the text along.
 */
#include "game/VellHUD/ZMFLashingMessage.h"

#include "NiMain/NiColorRGBA.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/System/mavokelsystem.h"

MAVO_DEFINE_CREATE(CZMFlashingMessage)

void CZMFlashingMessage::InitScript(CMAVOKelRegistration* registration) {
  registration->SetParentClassId(CMAVOKel::ms_classId);
}

CZMFlashingMessage::CZMFlashingMessage(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKel(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
}

CZMFlashingMessage::~CZMFlashingMessage() {
  // The link gives null once the text was deleted with its item, and deleting null does nothing.
  if (m_text != nullptr) delete m_text->GetTarget();
}

CMAVOGUIText* CZMFlashingMessage::GetText() const {
  CMAVOKel* target = m_text != nullptr ? m_text->GetTarget() : nullptr;
  return static_cast<CMAVOGUIText*>(target);
}

void CZMFlashingMessage::Show(CMAVOGUI* parent, const char* key, const char* font, f32 seconds) {
  // A second message on this object replaces the first text.
  if (m_text != nullptr) {
    delete m_text->GetTarget();
    delete m_text;
    m_text = nullptr;
  }
  if (parent == nullptr) return;
  auto* text = static_cast<CMAVOGUIText*>(CMAVOKelSystem::Get()->CreateObject(CMAVOGUIText::ms_classId, parent));
  if (text == nullptr) return;
  m_text = CreateReference(text);
  text->SetFont(font);
  text->SetTextKey(key);
  text->BuildGlyphs();
  duration = remaining = seconds;
  text->SetColour(NiColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 4);
  text->flag = MAVO_GUI_IGNORE_COLLISION;
  // The centring reads the parent's screen rectangle, so that is refreshed first; the second
  // refresh carries the new position through.
  parent->Update();
  parent->UpdateScreenRect();
  text->rectposition.x = parent->screenRect.w * 0.5f - static_cast<f32>(text->GetTextWidth()) * 0.5f;
  text->rectposition.y = parent->screenRect.h * 0.5f;
  parent->Update();
  parent->UpdateScreenRect();
}

int CZMFlashingMessage::PreStage1(u32) {
  CMAVOGUIText* text = GetText();
  if (text == nullptr) return MAVO_STAGE_DELETE;
  const f32 frameTime = CMAVONDLInterface::Get()->frameTime;
  remaining -= frameTime;
  if (remaining <= 0.0f) return MAVO_STAGE_DELETE;
  // With a duration of 3 s and 2 s remaining, alpha is 0.67.
  const f32 alpha = duration > 0.0f ? remaining / duration : 0.0f;
  text->rectposition.y -= frameTime * kRiseSpeed;
  text->SetColour(NiColorRGBA(0.1f, 0.6f, 1.0f, alpha), 4);
  return MAVO_STAGE_CONTINUE;
}
