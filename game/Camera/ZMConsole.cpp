#include "game/Camera/ZMConsole.h"

#include <iterator>

#include "NiMain/NiDevImageConverter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CZMConsole* Current(CMAVOCacheKelScriptCreator* reader) { return static_cast<CZMConsole*>(reader->GetCurrentObject()); }

// Puts the texture into the first empty slot of the array, growing it by
// its grow step when every slot is used.
void AttachToFirstEmptySlot(NiTArray<NiRefPtr<NiObject>>& slots, NiObject* texture) {
  for (u32 i = 0; i < slots.GetSize(); ++i) {
    if (slots.GetAt(i).Get() == nullptr) {
      slots.SetAt(i, texture);
      return;
    }
  }
  slots.Add(texture);
}

}  // namespace

// ---- The console ---------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMConsole)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kKeywords[] = {
    {"font", CZMConsole::ScriptFont},
    {"enable", CZMConsole::ScriptEnable},
    {"disable", CZMConsole::ScriptDisable},
};
MAVOKelScriptMethod s_methods[std::size(kKeywords) + 1] = {};

}  // namespace

void CZMConsole::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_methods);
}

void CZMConsole::RegisterWords() { MAVORegisterScriptWords(s_methods, kKeywords); }

CZMConsole::CZMConsole(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  ms_instance = this;
}

CZMConsole::~CZMConsole() {
  if (camera != nullptr && screenTexture != nullptr) camera->RemoveScreenTexture(screenTexture);
  if (ms_instance == this) ms_instance = nullptr;
}

bool CZMConsole::SetFont(const char* fileName, const s32 (&values)[6]) {
  if (values[0] == 0 || values[1] == 0) return false;
  for (int i = 0; i < 6; ++i) layout[i] = values[i];
  columns = values[4] / values[0];
  rows = values[5] / values[1];
  NiRefPtr<NiSourceTexture> texture = NiSourceTexture::CreateFromFile(fileName);
  NiRefPtr<NiScreenTexture> overlay = MAVO_NEW NiScreenTexture(texture);
  if (overlay != nullptr && overlay->GetTexturingProperty() != nullptr) {
    overlay->GetTexturingProperty()->SetApplyMode(0);
  }
  // A camera showing the old overlay shows the new one in its place.
  if (camera != nullptr && screenTexture != nullptr) {
    NiTArray<NiRefPtr<NiObject>>& slots = camera->GetScreenTextures();
    for (u32 i = 0; i < slots.GetSize(); ++i) {
      if (slots.GetAt(i).Get() == screenTexture.Get()) {
        slots.SetAt(i, overlay.Get());
        break;
      }
    }
  }
  fontTexture = texture;
  screenTexture = overlay;
  return true;
}

void CZMConsole::FollowDisplayRenderer() {
  // The display's renderer may have been replaced since the camera was made
  // (a later renderer line): the old one's command pipe is gone, so the
  // camera takes the current one (none when the display has none).
  if (camera == nullptr) return;
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  if (camera->GetRenderer() != renderer) camera->SetRenderer(renderer);
}

void CZMConsole::Enable() {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  if (!display->renderer) display->SetDisplayMode(640, 480, 0);
  if (camera == nullptr) {
    camera = MAVO_NEW NiCamera;
    camera->SetRenderer(display->renderer);
    if (screenTexture != nullptr) AttachToFirstEmptySlot(camera->GetScreenTextures(), screenTexture);
  }
  FollowDisplayRenderer();
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  enabled = 1;
}

void CZMConsole::Show(u32 flag) {
  shown = flag;
  FollowDisplayRenderer();
  if (camera == nullptr || screenTexture == nullptr) return;
  camera->RemoveScreenTexture(screenTexture);
  if (flag != 0) AttachToFirstEmptySlot(camera->GetScreenTextures(), screenTexture);
}

int CZMConsole::ScriptFont(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CMAVOToken* keyword = reader->GetCursor();
  CMAVOString fileName;
  reader->ReadString(fileName);
  s32 values[6] = {};
  for (s32& value : values) {
    reader->ReadComma();
    value = reader->ReadInt();
  }
  if (fileName.c_str() == nullptr || !Current(reader)->SetFont(fileName.c_str(), values)) {
    reader->ReportError(keyword, "The font's first two values must not be 0");
  }
  return 1;
}

int CZMConsole::ScriptEnable(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Current(reader)->Enable();
  return 1;
}

int CZMConsole::ScriptDisable(CMAVOCacheKelScriptCreator*, const MAVOKelScriptMethod*) {
  if (ms_instance != nullptr) ms_instance->enabled = 0;
  return 1;
}

// ---- The control ----------------------------------------------------------------------

MAVO_DEFINE_CREATE(CZMConsoleControl)

void CZMConsoleControl::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, nullptr);
}

CZMConsoleControl::CZMConsoleControl(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {}

int CZMConsoleControl::OnEvent(CAMAVOEvent*) {
  CMAVOKel* found = FindByName(CMAVOString("console"));
  // Only a console counts: an object of that name of another class is as
  // good as none.
  if (found == nullptr || !found->IsA(CZMConsole::ms_classId)) return 1;
  static_cast<CZMConsole*>(found)->Show(ms_showSwitch);
  ms_showSwitch = ms_showSwitch == 0 ? 1 : 0;
  return 1;
}
