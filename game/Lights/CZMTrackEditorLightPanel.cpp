/*
 * Lets an editor dialog pick one of the world's lights, change it through its rows, relight the
 * scene and save the lights as a script. Events enter through OnEvent, which uses the row id to
 * choose between a slider change, a rename, a save, an apply and a step to the next light. The
 * rows work on the light that GetLight answers. Slider changes reach the engine light at once,
 * while the nodes each light shines on are worked out again only by ApplyLights. Saving runs the
 * panel's own WriteScript into memory before any file is opened.
 */
#include "game/Lights/CZMTrackEditorLightPanel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "NiMain/NiPointLight.h"
#include "engine/Gui/MAVOCompBar.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/Gui/MAVOGUIRoot.h"
#include "engine/Mem/MAVONew.h"
#include "engine/System/MAVOKelScriptWriter.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/Lights/CMAVODirectionalLight.h"
#include "game/Lights/CMAVOLight.h"
#include "game/Lights/CMAVOPointLight.h"
#include "game/TrackEdit/BodgeTrackEditPlugin.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"
#include "game/TrackManager/CZMTrackPieceInstance.h"
#include "game/core/ZMWorld.h"
#include "platform/os/HostFile.h"
#include "platform/os/os.h"

MAVO_DEFINE_CREATE(CZMTrackEditorLightPanel)

namespace {
// No keywords beyond the dialog's.
MAVOKelScriptMethod s_trackEditorLightPanelMethods[1] = {};
}  // namespace

void CZMTrackEditorLightPanel::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOCompDialog::ms_classId, s_trackEditorLightPanelMethods);
}

CZMTrackEditorLightPanel::CZMTrackEditorLightPanel(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOCompDialog(parent, registration) {
  // Created without a target so that GetLight can use the link without a null check before any
  // light has been chosen.
  m_light = CreateReference(nullptr);
}

CZMTrackEditorLightPanel::~CZMTrackEditorLightPanel() = default;

// ---- The world's lights --------------------------------------------------------------------

CMAVOKel* CZMTrackEditorLightPanel::World() {
  // A class id of 0 means the class is not registered, so there is nothing to search for.
  if (CZMWorld::ms_classId == 0) return nullptr;
  return CMAVOKelRegistrationManager::Get()->FindById(1, CZMWorld::ms_classId, 1);
}

CMAVOLight* CZMTrackEditorLightPanel::FirstLight() {
  CMAVOKel* world = World();
  if (world == nullptr || CMAVOLight::ms_classId == 0) return nullptr;
  return static_cast<CMAVOLight*>(world->FindChildByClass(CMAVOLight::ms_classId));
}

// The walk continues from the given light among the world's children, so the light has to be one
// of them; SelectNextLight checks the parent for this reason.
CMAVOLight* CZMTrackEditorLightPanel::NextLight(CMAVOLight* light) {
  CMAVOKel* world = World();
  if (world == nullptr || light == nullptr || CMAVOLight::ms_classId == 0) return nullptr;
  return static_cast<CMAVOLight*>(world->NextChildByClass(light, CMAVOLight::ms_classId));
}

// While the world has no light, m_lightChosen stays 0 and each call looks again. Once it is 1 the
// link's target is answered as it is, even when null, and only SelectNextLight moves the link on.
CMAVOLight* CZMTrackEditorLightPanel::GetLight() {
  if (m_lightChosen == 0) {
    if (CMAVOLight* first = FirstLight()) {
      MAVOGUISetLink(m_light, first);
      m_lightChosen = 1;
    }
  }
  return static_cast<CMAVOLight*>(m_light->GetTarget());
}

void CZMTrackEditorLightPanel::SelectNextLight() {
  CMAVOLight* current = GetLight();
  // A light that has left the world has no place in the walk, so the choice restarts at the first
  // one. With three lights the third has no successor and wraps to the first; a single light
  // follows itself.
  CMAVOLight* next = current != nullptr && current->GetParent() == World() ? NextLight(current) : nullptr;
  if (next == nullptr) next = FirstLight();
  MAVOGUISetLink(m_light, next);
  m_lightChosen = 1;
  ShowLightValues();
}

void CZMTrackEditorLightPanel::ShowLightValues() {
  CMAVOLight* light = GetLight();
  NiLight* engineLight = light != nullptr ? light->GetLight() : nullptr;
  if (engineLight == nullptr) return;
  const NiColor ambient = engineLight->GetAmbientColor();
  const NiColor diffuse = engineLight->GetDiffuseColor();
  const auto* point = NiKindCast<NiPointLight>(engineLight);
  // Each row's value as its slider would set it: colours * 256, the dimmer
  // / 0.25, the quadratic attenuation * 160960 (0 for other lights).
  const f32 values[8] = {ambient.r * 256.0f,
                         ambient.g * 256.0f,
                         ambient.b * 256.0f,
                         diffuse.r * 256.0f,
                         diffuse.g * 256.0f,
                         diffuse.b * 256.0f,
                         engineLight->GetDimmer() / 0.25f,
                         point != nullptr ? point->GetQuadraticAttenuation() * kAttenuationScale : 0.0f};
  f32 shown[8] = {};
  for (s32 i = 0; i < 8; ++i) {
    // Relies on the row ids being consecutive from kAmbientRed in the order of the values above. A
    // row that is absent or is not a bar is skipped, and its traced position stays 0.
    CMAVOKel* row = FindById(kAmbientRed + i);
    if (row == nullptr || !row->IsA(CMAVOCompBar::ms_classId)) continue;
    auto* bar = static_cast<CMAVOCompBar*>(row);
    bar->SetPosition(values[i]);
    // Read back from the bar, so the trace shows the position it holds and not the one asked for.
    shown[i] = bar->position;
  }
  if (CMAVOPieceEditor::ms_trace) {
    ZMEditorTrace("lights sliders %g %g %g %g %g %g %g %g", static_cast<double>(shown[0]),
                  static_cast<double>(shown[1]), static_cast<double>(shown[2]), static_cast<double>(shown[3]),
                  static_cast<double>(shown[4]), static_cast<double>(shown[5]), static_cast<double>(shown[6]),
                  static_cast<double>(shown[7]));
  }
}

// ---- Rows ----------------------------------------------------------------------------------

void CZMTrackEditorLightPanel::ApplySlider(s32 rowId, f32 value) {
  CMAVOLight* light = GetLight();
  NiLight* engineLight = light != nullptr ? light->GetLight() : nullptr;
  if (engineLight == nullptr) return;
  const f32 colour = value / 256.0f;
  if (rowId >= kAmbientRed && rowId < kAmbientRed + 3) {
    // Ambient light is kept for directional lights: moving an ambient row on another kind turns
    // its whole ambient colour black, whatever the slider says.
    if (!light->IsA(CMAVODirectionalLight::ms_classId) || CMAVODirectionalLight::ms_classId == 0) {
      engineLight->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
      return;
    }
    // One channel is changed in a copy and the whole colour set again, so the other two channels
    // keep their values.
    NiColor ambient = engineLight->GetAmbientColor();
    (rowId == kAmbientRed ? ambient.r : rowId == kAmbientRed + 1 ? ambient.g : ambient.b) = colour;
    engineLight->SetAmbientColor(ambient);
  } else if (rowId >= kDiffuseRed && rowId < kDiffuseRed + 3) {
    NiColor diffuse = engineLight->GetDiffuseColor();
    (rowId == kDiffuseRed ? diffuse.r : rowId == kDiffuseRed + 1 ? diffuse.g : diffuse.b) = colour;
    engineLight->SetDiffuseColor(diffuse);
  } else if (rowId == kDimmerRow) {
    engineLight->SetDimmer(value * 0.25f);
  } else if (rowId == kAttenuationRow) {
    auto* point = NiKindCast<NiPointLight>(engineLight);
    if (point == nullptr || !light->IsA(CMAVOPointLight::ms_classId)) return;
    // The other terms go to 0 because a saved point light holds a single term. A linear term left
    // at its starting 1 would still dim the light and could not be saved beside the quadratic one.
    point->SetConstantAttenuation(0.0f);
    point->SetLinearAttenuation(0.0f);
    point->SetQuadraticAttenuation(value / kAttenuationScale);
  }
}

void CZMTrackEditorLightPanel::Rename(const char* text) {
  CMAVOLight* light = GetLight();
  // Empty text is ignored, so clearing the row does not leave the light without a name.
  if (light == nullptr || text == nullptr || text[0] == '\0') return;
  // The light's model object: the first plain game object of its name.
  CMAVOKel* model = light->name.c_str() != nullptr && CMAVOKelGame::ms_classId != 0
                        ? CMAVOKelRegistrationManager::Get()->FindByName(light->name, CMAVOKelGame::ms_classId, 0)
                        : nullptr;
  // Comes after the search, which needs the old name to find the model; both then get the new name
  // and can be paired again at the next rename.
  light->name = CMAVOString(text);
  if (model != nullptr) model->name = CMAVOString(text);
}

void CZMTrackEditorLightPanel::ApplyLights() {
  CMAVOKel* world = World();
  if (world == nullptr) return;
  for (CMAVOLight* light = FirstLight(); light != nullptr; light = NextLight(light)) {
    light->UpdateNode();
    if (NiLight* engineLight = light->GetLight()) engineLight->DetachAllAffectedNodes();
    // The pieces choose their lights again below; the room keeps its own:
    // each light lights its parent's node and, as a scene light, the world
    // again, as when it was made (without this the room's walls and floor
    // went black on Apply).
    light->RelightOwnNodes();
  }
  // Has to follow the loop over the lights: detaching a light's nodes after a piece had picked it
  // would undo the pick.
  if (CZMTrackPieceInstance::ms_classId != 0) {
    CMAVOKelInstanceIterator it(CZMTrackPieceInstance::ms_classId, 0);
    while (CMAVOKel* object = it.Next()) {
      auto* piece = static_cast<CZMTrackPieceInstance*>(object);
      piece->PickLights();
      piece->UpdateNode();
    }
  }
  if (world->IsA(CMAVOKelGame::ms_classId)) static_cast<CMAVOKelGame*>(world)->UpdateNode();
}

// ---- Saving --------------------------------------------------------------------------------

int CZMTrackEditorLightPanel::WriteScript(CMAVOKelScriptWriter* writer) {
  // Only the world's lights go out. The answer is 0, where a light answers 1 to have its children
  // written, so the dialog's rows stay out of the lighting file.
  for (CMAVOLight* light = FirstLight(); light != nullptr; light = NextLight(light)) writer->WriteObject(light);
  return 0;
}

// Cuts the last four characters, whatever they are, and appends the lighting ending:
// "rooms\den.kec" becomes "rooms/denlighting.kec". An empty answer means that no file may be
// written.
std::string CZMTrackEditorLightPanel::LightingFileName(const char* roomScript) {
  const std::size_t length = roomScript != nullptr ? std::strlen(roomScript) : 0;
  if (length < 4) return "";
  std::string path(roomScript, length - 4);
  path += "lighting.kec";
  // Backslashes are turned first, so that the checks below have one separator to look for.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // The file stays inside the output folder: no root, drive or "..".
  if (path.front() == '/' || path.find(':') != std::string::npos) return "";
  // Compares each part between slashes as a whole: "a/../b" is refused at its second part, while
  // "a..b" passes. When no slash is left, min turns the failed find into the end of the path, and
  // the next start lies beyond it and ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0) return "";
    start = end + 1;
  }
  return path;
}

bool CZMTrackEditorLightPanel::SaveLights(const char* roomScript, const char* folder) {
  if (folder == nullptr || folder[0] == '\0') {
    // Reported once per panel, so repeated presses of the save row do not fill the log; the save
    // still fails each time.
    if (m_reportedNoFolder == 0) OSReport("Light panel: no debug output folder; the lights are not saved\n");
    m_reportedNoFolder = 1;
    return false;
  }
  const std::string file = LightingFileName(roomScript);
  if (file.empty()) {
    OSReport("Light panel: no lighting file for the room script \"%s\"; the lights are not saved\n",
             roomScript != nullptr ? roomScript : "");
    return false;
  }
  std::string path(folder);
  if (path.back() != '/') path.push_back('/');
  path += file;

  // The panel hands itself to the writer, so its WriteScript supplies the content. The text is
  // complete before the disk is touched, so a failure in the writer leaves an earlier file alone.
  CMAVOKelScriptWriter writer(nullptr, this, CMAVOKelScriptWriter::kModeKeys, CMAVOKelScriptWriter::kOutputMemory);
  char* text = writer.GetText();
  if (text == nullptr) {
    OSReport("Light panel: %s could not be written: %s\n", path.c_str(), writer.GetFailure());
    return false;
  }
  std::error_code error;
  // The error code keeps a failure from throwing; it is not looked at, as a folder that is still
  // missing makes the opening below fail.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  HostFileReplacement out;
  bool written = out.Open(path);
  if (written) {
    const std::size_t size = std::strlen(text);
    // The commit is reached only when every byte was written, so a short write is reported as a
    // failure and not committed.
    written = std::fwrite(text, 1, size, out.File()) == size && out.Commit();
  }
  // The text belongs to this method once GetText answers it, so it is freed before the result is
  // looked at.
  MAVOFree(text);
  if (!written) {
    OSReport("Light panel: %s could not be written\n", path.c_str());
    return false;
  }
  if (CMAVOPieceEditor::ms_trace) ZMEditorTrace("lights saved %s", file.c_str());
  return true;
}

bool CZMTrackEditorLightPanel::Save() {
  CMAVOPieceEditor* editor = CMAVOPieceEditor::Find();
  // The editor supplies the room script's name. Without a world there would be no lights to walk,
  // and the save would replace the file with one that holds none.
  if (editor == nullptr || World() == nullptr) return false;
  return SaveLights(editor->roomScriptName.c_str(), MAVOGetDebugOutputFolder());
}

// ---- Events --------------------------------------------------------------------------------

int CZMTrackEditorLightPanel::OnEvent(CAMAVOEvent* event) {
  if (event != nullptr && event->typeId == CMAVOGUIEvent::GetType()) {
    auto* gui = static_cast<CMAVOGUIEvent*>(event);
    CMAVOGUI* item = gui->item;
    const s32 rowId = item != nullptr ? item->id : 0;
    // The buttons answer their press event and, as nothing sends that, a
    // click.
    const bool pressed = gui->code == kCodePressed || gui->code == MAVO_GUI_CLICK;
    // These rows need a chosen light. The next-light row is handled outside this block, so it can
    // still pick one when the link is empty.
    if (item != nullptr && GetLight() != nullptr) {
      // A slider follows its drags and, as pads only click and step, the
      // clicks and the left and right moves that found no neighbour (the
      // slider stepped itself before the event came up here).
      const bool stepped =
          gui->code == MAVO_GUI_NAVIGATED && gui->secondObject == nullptr &&
          (gui->parameter == static_cast<s32>(MAVO_GUI_LEFT) || gui->parameter == static_cast<s32>(MAVO_GUI_RIGHT));
      const bool moved = gui->code == MAVO_GUI_DRAG || gui->code == MAVO_GUI_CLICK || stepped;
      if (moved && rowId >= kAmbientRed && rowId <= kAttenuationRow && item->IsA(CMAVOCompBar::ms_classId)) {
        // The bar has already moved itself, so its position is the new value and the event's own
        // parameter is not needed.
        const f32 value = static_cast<CMAVOCompBar*>(item)->position;
        ApplySlider(rowId, value);
        if (CMAVOPieceEditor::ms_trace) ZMEditorTrace("lights row %d value %g", rowId, static_cast<double>(value));
      } else if (gui->code == kCodeTextEntered && rowId == kNameRow) {
        Rename(GetRowValue(kNameRow));
      } else if (pressed && rowId == kSaveRow) {
        Save();
      } else if (pressed && rowId == kApplyRow) {
        if (World() != nullptr && CMAVOPieceEditor::Find() != nullptr) {
          ApplyLights();
          if (CMAVOPieceEditor::ms_trace) ZMEditorTrace("lights applied");
        }
      }
    }
    if (pressed && rowId == kNextLightRow) {
      SelectNextLight();
      if (CMAVOPieceEditor::ms_trace) {
        CMAVOLight* light = GetLight();
        ZMEditorTrace("lights edit \"%s\"",
                      light != nullptr && light->name.c_str() != nullptr ? light->name.c_str() : "");
      }
    }
  }
  // The dialog sees the event even after a row has handled it, and its answer alone decides
  // whether the event counts as consumed.
  return CMAVOCompDialog::OnEvent(event);
}
