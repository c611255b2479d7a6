// The button scripts the list pages run, written to a scratch disc: a panel
// in the start-up's blue skin, gold while the pointer is on it, with its
// caption (id 8888) in the large built-in font; the locked one, named
// "locked_button", dimmed with a grey caption. A text's area is its measured caption, so each caption stretches
// its area over the panel: the pad pointer, which goes to the middle of the
// panel, then finds the caption's id.
#pragma once

#include "tests/NiSystem/Console/DiscRoot.h"

namespace frontendtest {

// The custom pages' entry: the level (id 8888) on the left, the track
// ("trackid", id 8889) over the rest of the panel.
inline const char* const kChampButtonScript = R"(class CMAVOGUIAutoIcon { name "button" rectposition 0, 0, 200, 20
      texture "data\gui\image\skint2" normal 4, 1.0, 1.0, 1.0, 1.0 hover 4, 1.0, 0.8, 0.2, 1.0
      class CMAVOGUIAutoText { id 8888 rectposition 0, 0, 90, 20
        font "data\gui\font\femblem" normal 4, 1.0, 1.0, 1.0, 1.0 }
      class CMAVOGUIAutoText { id 8889 name "trackid" rectposition 90, 0, 110, 20
        alignarea align_expand_right | align_expand_bottom
        font "data\gui\font\femblem" normal 4, 1.0, 1.0, 1.0, 1.0 } })";

inline void WriteButtonScripts(const DiscRoot& disc) {
  const char* normal = R"(class CMAVOGUIAutoIcon { name "button" rectposition 0, 0, 200, 20
      texture "data\gui\image\skint2" normal 4, 1.0, 1.0, 1.0, 1.0 hover 4, 1.0, 0.8, 0.2, 1.0
      class CMAVOGUIAutoText { id 8888 rectposition 0, 0, 200, 20
        alignarea align_expand_right | align_expand_bottom
        font "data\gui\font\femblem" normal 4, 1.0, 1.0, 1.0, 1.0 } })";
  const char* locked = R"(class CMAVOGUIAutoIcon { name "locked_button" rectposition 0, 0, 200, 20
      texture "data\gui\image\skint2" normal 4, 0.5, 0.5, 0.5, 1.0 hover 4, 0.7, 0.6, 0.3, 1.0
      class CMAVOGUIAutoText { id 8888 rectposition 0, 0, 200, 20
        alignarea align_expand_right | align_expand_bottom
        font "data\gui\font\femblem" normal 4, 0.6, 0.6, 0.6, 1.0 } })";
  disc.Write("scripts/gui/button_champ.kec", kChampButtonScript);
  disc.Write("scripts/gui/button_normal.kec", normal);
  disc.Write("scripts/gui/button_locked.kec", locked);
  disc.Write("scripts/gui/button_normal_h.kec", normal);
  disc.Write("scripts/gui/button_locked_h.kec", locked);
}

}  // namespace frontendtest
