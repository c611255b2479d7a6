// A property that carries an opaque object a renderer may attach. The flag
// word carries nothing, the data is neither streamed nor compared, and the
// viewer shows only the class header.
#pragma once

#include "NiMain/NiPropertyClass.h"
#include "NiMain/NiRendererOwnData.h"

class NiRendererSpecificProperty : public NiPropertyClass<NiRendererSpecificProperty, NiProperty::REND_SPEC> {
  NiDeclareRTTI

      public :

      NiRendererSpecificProperty() = default;
  // Deletes the data.
  ~NiRendererSpecificProperty() override;

  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;

  NiRendererSpecificData* GetRendererData() const { return m_pRendererData; }
  // The property takes ownership; the data held before is deleted.
  void SetRendererData(NiRendererSpecificData* pkData);

  // The member copy of NewClone: the data's own copy for the clone (none
  // without data), then the base members.
  void CopyMembersTo(NiRendererSpecificProperty* pkClone);

 private:
  NiRendererSpecificData* m_pRendererData = nullptr;
};
