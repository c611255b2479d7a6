// The base of every 3-D engine object that can be found by name or
// animated: an owned name, a chain of extra data and the head of the
// object's chain of time controllers.
#pragma once

#include "NiMain/NiObject.h"

class NiExtraData;
class NiTimeController;

class NiObjectNET : public NiObject {
  NiDeclareRTTI

      public : NiObjectNET();
  ~NiObjectNET() override;

  // Frees the old name and keeps a copy of the text (or null).
  void SetName(const char* pcName);
  const char* GetName() const { return m_pName; }

  // Puts extra in front of the chain; its own next link is overwritten.
  void AddExtraData(NiExtraData* pkExtra);
  NiExtraData* GetExtraData() const;
  void RemoveAllExtraData();

  // Puts the controller in front of the chain.
  void PrependController(NiTimeController* pkController);
  void SetControllers(NiTimeController* pkController);
  NiTimeController* GetControllers() const;
  // Takes the controller out of the chain (nothing when it is not in it)
  // and clears its next link.
  void RemoveController(NiTimeController* pkController);
  void RemoveAllControllers();

  void ReadFromStream(NiStream& kStream) override;
  void ResolveLinks(NiStream& kStream) override;
  bool RegisterForSave(NiStream& kStream) override;
  void WriteToStream(NiStream& kStream) override;
  bool Equals(const NiObject* pkObject) const override;
  void AppendViewerStrings(NiTArray<char*>* pkStrings) override;
  void FixUpClone() override;

 protected:
  // The member copy of every derived class's NewClone: this is the source.
  void CopyMembersTo(NiObjectNET* pkClone);

 private:
  char* m_pName = nullptr;
  NiRefPtr<NiExtraData> m_spExtraData;
  NiRefPtr<NiTimeController> m_spControllers;
};
