// The button scripts the list pages run, written to a scratch disc: a
// button with its text (id 8888); the locked one is named "locked_button".
#pragma once

#include "tests/NiSystem/Console/DiscRoot.h"

namespace frontendtest {

inline void WriteButtonScripts(const DiscRoot& disc) {
  const char* normal = R"(class CMAVOGUI { name "button" rectposition 0, 0, 100, 20
      class CMAVOGUIAutoText { id 8888 rectposition 0, 0, 100, 20 } })";
  const char* locked = R"(class CMAVOGUI { name "locked_button" rectposition 0, 0, 100, 20
      class CMAVOGUIAutoText { id 8888 rectposition 0, 0, 100, 20 } })";
  disc.Write("scripts/gui/button_normal.kec", normal);
  disc.Write("scripts/gui/button_locked.kec", locked);
  disc.Write("scripts/gui/button_normal_h.kec", normal);
  disc.Write("scripts/gui/button_locked_h.kec", locked);
}

}  // namespace frontendtest
