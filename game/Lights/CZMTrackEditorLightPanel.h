// The track editor's light panel: a dialog whose rows tune one of the
// room's lights (the light children of world 1) while the editor runs, and
// save all of them as the room's lighting script.
//
// Rows, by the ids the panel's script gives them:
//   9216-9218  sliders: ambient red, green, blue (value / 256); on a light
//              that is not directional each sets the whole ambient black
//   9219-9221  sliders: diffuse red, green, blue (value / 256)
//   9222       slider: dimmer (value * 0.25)
//   9223       slider: point lights only, quadratic attenuation
//              (value / 160960), the constant and linear terms 0
//   4096       text entry: a new name for the light and its model object
//   8205       button: edit the next light of the world (after the last,
//              the first)
//   8206       button: the track's pieces choose their lights again
//   8207       button: save the room's lights
// The sliders act when a drag, a click or the pads' left and right (a
// slider under the pointer steps itself) move them; the buttons on a click
// or on their own press event (code 4). The piece editor's menu item
// "Lights" takes the pads to the panel's rows (up and down walk them) and B
// back to the track.
//
// The panel edits the world's first light until another is chosen. It
// holds the light as a self-clearing link: once its light has gone it
// edits nothing until 8205 chooses another. When the panel opens and when
// another light is chosen, the sliders move to that light's values (the
// inverse of their effects, within each slider's range), so that a first
// step changes the value shown and not one from 0.
//
// The lighting script goes into the debug output folder (--debug-out),
// under the room script's path with its last four characters replaced by
// "lighting.kec"; without the folder nothing is written (one console line).
// With the piece editor's trace on it adds "lights row ROW value V",
// "lights applied", "lights edit \"NAME\"", "lights saved FILE" and, as the
// sliders take a light's values, "lights sliders V1 ... V8" lines (rows
// 9216 to 9223 in order).
#pragma once

#include <string>

#include "engine/Gui/MAVOCompDialog.h"

class CMAVOLight;
class CMAVOGUIEvent;

class CZMTrackEditorLightPanel : public CMAVOCompDialog {
 public:
  static inline u32 ms_classId = 0;
  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);

  enum : s32 {
    kNameRow = 4096,
    kNextLightRow = 8205,
    kApplyRow = 8206,
    kSaveRow = 8207,
    kAmbientRed = 9216,
    kDiffuseRed = 9219,
    kDimmerRow = 9222,
    kAttenuationRow = 9223,
  };
  enum : s32 { kCodeTextEntered = 2, kCodePressed = 4 };
  static constexpr f32 kAttenuationScale = 160960.0f;

  CZMTrackEditorLightPanel(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMTrackEditorLightPanel() override;

  int OnEvent(CAMAVOEvent* event) override;
  // The world's lights as full objects; 0, so that the panel's own
  // children are not written.
  int WriteScript(CMAVOKelScriptWriter* writer) override;

  // The light being edited: the world's first light until one is chosen,
  // null once the chosen light has gone.
  CMAVOLight* GetLight();
  // The light after the one being edited (the first after the last or
  // when none is), made the one being edited.
  void SelectNextLight();
  // Moves the slider rows to the values of the light being edited; none
  // move without one.
  void ShowLightValues();
  // The row's effect on the light being edited (sliders take the value).
  void ApplySlider(s32 rowId, f32 value);
  void Rename(const char* text);
  // Every light detached from what it lights; every piece chooses again.
  static void ApplyLights();
  // The lighting file of a room script name, with '/' separators; "" when
  // the name is too short or leaves the output folder.
  static std::string LightingFileName(const char* roomScript);
  // Writes the lights to the lighting file of the room script under the
  // folder; false (with a console line) when nothing was written.
  bool SaveLights(const char* roomScript, const char* folder);
  // The piece editor's room script into the debug output folder.
  bool Save();

  static CMAVOKel* World();
  static CMAVOLight* FirstLight();
  static CMAVOLight* NextLight(CMAVOLight* light);

 private:
  CMAVOKelReference* m_light = nullptr;
  // Whether a light was ever taken: before that the first one is.
  u32 m_lightChosen = 0;
  u32 m_reportedNoFolder = 0;
};
