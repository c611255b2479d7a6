/*
 * Scrolls a fixed column of text lines up the screen, reusing each line for later strings. The
 * constructor compiles the credits script and points nextEntry at the first string of the list it
 * finds in its own subtree. The first update builds the blank column; each later one lifts the
 * lines and hands a line that has left the top to Wrap, which puts it below the others with new
 * text. The line that took the last string is remembered, and its next exit at the top sets the
 * phase that ends the race.
 */
#include "game/VellHUD/ZMCredits.h"

#include <algorithm>
#include <cstring>

#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Gui/MAVOGUIText.h"
#include "engine/Gui/MAVOStringManager.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/Sound/MAVOPluginMusic.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOTokenCache.h"
#include "game/Race/ZMContextGame.h"

const NiColorRGBA CZMCredits::kGreen(0.0f, 0.34375f, 0.1484375f, 1.0f);

namespace {

const NiColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);

CMAVOPluginMusic* FirstMusicPlugin() {
  return CMAVOPluginMusic::ms_classId != 0
             ? static_cast<CMAVOPluginMusic*>(
                   CMAVOKelRegistrationManager::Get()->FindFirst(CMAVOPluginMusic::ms_classId, 1))
             : nullptr;
}

// An object whose name is null matches nothing, so an unnamed root counts as usable.
bool Named(const CMAVOKel* object, const char* name) {
  const char* own = object->GetName().c_str();
  return own != nullptr && std::strcmp(own, name) == 0;
}

// The first root the credits can use: the start-up script's own roots
// ("ngui" and "message box gui") are passed over.
CMAVOGUIRoot* FirstUsableRoot() {
  if (CMAVOGUIRoot::ms_classId == 0) return nullptr;
  CMAVOKelInstanceIterator roots(CMAVOGUIRoot::ms_classId, 1);
  while (CMAVOKel* root = roots.Next()) {
    if (!Named(root, "ngui") && !Named(root, "message box gui")) return static_cast<CMAVOGUIRoot*>(root);
  }
  return nullptr;
}

}  // namespace

MAVO_DEFINE_CREATE(CZMCredits)

void CZMCredits::InitScript(CMAVOKelRegistration* registration) {
  registration->SetParentClassId(CMAVOKelScript::ms_classId);
}

CZMCredits::CZMCredits(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  enablestage = MAVO_PRESTAGE1;
  { CMAVOCacheKelScriptCreator script(kScript, this, CMAVOTokenCache::kSourceFile, 1000, 1); }
  CMAVOKel* strings = CMAVOStringManager::ms_classId != 0 ? FindByName(CMAVOString("credits")) : nullptr;
  // A name match may be of another class, hence IsA before the cast. Without a list nextEntry
  // stays null, and the first line to wrap becomes the last line.
  if (strings != nullptr && strings->IsA(CMAVOStringManager::ms_classId)) {
    m_strings = CreateReference(strings);
    nextEntry = static_cast<CMAVOStringManager*>(strings)->GetFirst();
  }
}

CZMCredits::~CZMCredits() {
  if (CMAVOPluginMusic* music = FirstMusicPlugin()) music->Stop();
}

CMAVOGUIText* CZMCredits::GetLine(u32 i) const {
  return i < lineCount && m_lines[i] != nullptr ? static_cast<CMAVOGUIText*>(m_lines[i]->GetTarget()) : nullptr;
}

CMAVOGUIText* CZMCredits::GetLastLine() const {
  return m_lastLine != nullptr ? static_cast<CMAVOGUIText*>(m_lastLine->GetTarget()) : nullptr;
}

CMAVOStringManager* CZMCredits::GetStrings() const {
  return m_strings != nullptr ? static_cast<CMAVOStringManager*>(m_strings->GetTarget()) : nullptr;
}

void CZMCredits::EndRace() {
  if (CZMContextGame::ms_classId == 0) return;
  if (CMAVOKel* race = CMAVOKelRegistrationManager::Get()->FindFirst(CZMContextGame::ms_classId, 1)) {
    static_cast<CZMContextGame*>(race)->phase = CMAVOKel::StateIdA();
  }
}

bool CZMCredits::MakeLines() {
  if (CMAVOPluginMusic* music = FirstMusicPlugin()) {
    music->SetEnableStage(MAVO_PRESTAGE1);
    music->PlayTrack(0, 1);
  }
  CMAVOGUIRoot* root = FirstUsableRoot();
  if (root == nullptr || CMAVOGUIText::ms_classId == 0) return false;
  // A height of 480 gives 480 / 24 + 2 = 22 lines. The column is then 528 units long, so a line
  // leaving at y = -24 comes back at 504, still below the root's bottom edge. The clamps keep the
  // float within what the unsigned conversion can hold.
  const f32 height = root->screenRect.h > 0.0f ? root->screenRect.h : 0.0f;
  // A root over 62 lines high still gets only the 64 slots.
  const u32 wanted = static_cast<u32>(std::min(height, 1e6f)) / lineHeight + 2;
  lineCount = wanted < kMaxLines ? wanted : kMaxLines;
  for (u32 i = 0; i < lineCount; ++i) {
    auto* line = static_cast<CMAVOGUIText*>(CMAVOGUIText::Create(root));
    // A slot left null keeps its place in the column, and the update skips it.
    if (line == nullptr) continue;
    m_lines[i] = CreateReference(line);
    line->SetColour(kWhite, 4);
    line->SetFont(kLargeFont);
    line->SetText("");
    line->flag = MAVO_GUI_IGNORE_COLLISION;
    line->alignarea = MAVO_ALIGN_PERCENT_WIDTH;
    line->rectpercent.left = 50.0f;
    line->rectposition.x = root->screenRect.w * 0.5f;
    line->rectposition.y = static_cast<f32>(lineHeight * i);
  }
  return true;
}

void CZMCredits::Wrap(CMAVOGUIText* line, CMAVOKelReference* link) {
  // Adding the column's full height, instead of setting a fixed y, keeps the overshoot past the
  // top, so the lines stay evenly spaced.
  line->rectposition.y += static_cast<f32>(lineHeight * lineCount);
  // A string list deleted meanwhile has nothing more to give.
  if (GetStrings() == nullptr) nextEntry = nullptr;
  const char* text = " ";
  if (nextEntry != nullptr && m_lastLine == nullptr && nextEntry->text.c_str() != nullptr &&
      nextEntry->text.c_str()[0] != '\0') {
    text = nextEntry->text.c_str();
  }
  // The line still carries the style of its previous string, so font and colour are reset before
  // the asterisks are read.
  line->SetFont(kSmallFont);
  line->SetColour(kWhite, 4);
  if (text[0] == '*') {
    ++text;
    line->SetFont(kLargeFont);
    if (text[0] == '*') {
      ++text;
      line->SetColour(kGreen, 4);
    }
  }
  line->SetText(text);
  CMAVOStringManager* strings = GetStrings();
  nextEntry = nextEntry != nullptr && strings != nullptr ? strings->GetNext(nextEntry) : nullptr;
  // The wrap that uses up the list marks its own line. That line still has the whole column to
  // climb: 528 units at 56 a second take about 9.4 s.
  if (nextEntry == nullptr && m_lastLine == nullptr) m_lastLine = CreateReference(link->GetTarget());
}

int CZMCredits::PreStage1(u32) {
  ++frameCount;
  // A failed MakeLines leaves lineCount at 0, so later updates have no line to move.
  if (frameCount == 1 && !MakeLines()) {
    // Nowhere to show the credits: the race ends at once.
    EndRace();
    return MAVO_STAGE_CONTINUE;
  }
  const f32 rise = CMAVONDLInterface::Get()->frameTime * kRiseSpeed;
  const f32 top = -static_cast<f32>(lineHeight);
  if (m_lastLine != nullptr && GetLastLine() == nullptr) {
    EndRace();
    return MAVO_STAGE_CONTINUE;
  }
  for (u32 i = 0; i < lineCount; ++i) {
    CMAVOGUIText* line = GetLine(i);
    if (line == nullptr) continue;
    line->rectposition.y -= rise;
    // This test has to come before Wrap, which moves the line back below the screen.
    if (m_lastLine != nullptr && line == GetLastLine() && line->rectposition.y < top) EndRace();
    if (line->rectposition.y < top) Wrap(line, m_lines[i]);
  }
  return MAVO_STAGE_CONTINUE;
}
