// A link group: a list of piece-type ids, named by its object id. The lanes
// of piece types name a group for the pieces that may follow them and one
// for the pieces that may precede them; the track editor offers pieces from
// these lists. Pure data: it takes no part in the frame walk and is never
// written back with its ids.
#pragma once

#include "engine/System/mavokelscript.h"

class CMAVOCacheKelScriptCreator;

class CZMTrackLaneLinkList : public CMAVOKelScript {
 public:
  static inline u32 ms_classId = 0;

  static CMAVOKel* Create(CMAVOKelChildList* parent);
  static void InitScript(CMAVOKelRegistration* registration);
  static void RegisterWords();

  CZMTrackLaneLinkList(CMAVOKelChildList* parent, CMAVOKelRegistration* registration);
  ~CZMTrackLaneLinkList() override;

  // Replaces the ids by a copy of the given ones (none for count 0).
  void SetPieceIds(const s32* ids, s32 count);
  const s32* GetPieceIds() const { return m_piPieceIds; }
  s32 GetCount() const { return m_iCount; }

  // pieceids { id, id, ... }: the ids between the braces, in order; "{ }"
  // is an empty list.
  static int ScriptPieceIds(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod* entry);

 private:
  s32* m_piPieceIds = nullptr;
  s32 m_iCount = 0;
};
