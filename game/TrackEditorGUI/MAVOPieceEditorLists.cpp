// The piece editor's two paddle link lists (the event links and the lane
// links of the paddle the paddle editor shows) and its yes/no question.
#include <string>

#include "engine/Gui/MAVOCompDialog.h"
#include "engine/Gui/MAVOCompListBox.h"
#include "engine/Gui/MAVOGUIEvent.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/LoadSave/ZMLoadTrack.h"
#include "game/TrackEditorGUI/MAVOEventEditor.h"
#include "game/TrackEditorGUI/MAVOPaddleEditor.h"
#include "game/TrackEditorGUI/MAVOPieceEditor.h"

namespace {

// Keeps two on-screen lists in step with a paddle's links, and runs a yes/no question whose answer
// starts an editor command. A list is numbered 0 or 1; this lookup returns null for any other
// number, so a caller may index its own tables by list once it has succeeded. RefreshLinkLists
// compares link counts and refills a list through FillLinkList, which ends in SelectLink. An
// entry's id is its link index plus 1. OpenQuestion has to store the Yes id before AnswerQuestion
// can match a clicked item.
CMAVOGUI* ListDialog(s32 list, u32 classId) {
  if (classId == 0 || list < 0 || list > 1) return nullptr;
  return static_cast<CMAVOGUI*>(
      CMAVOKelRegistrationManager::Get()->FindByName(CMAVOString(CMAVOPieceEditor::kListDialogs[list]), classId, 1));
}

CMAVOCompListBoxEntry* EntryWithId(CMAVOCompListBox* box, s32 entryId) {
  for (CMAVOKel* child = box->First(); child != nullptr; child = box->Next(child)) {
    CMAVOCompListBoxEntry* entry = box->AsEntry(child);
    if (entry != nullptr && entry->id == entryId) return entry;
  }
  return nullptr;
}

}  // namespace

CMAVOEventEditor* CMAVOPieceEditor::Events() const {
  // The target can be empty or of another class, and static_cast checks nothing, so the IsA test
  // has to pass first. A class id of 0 is refused before it is used.
  CMAVOKel* target = eventEditorLink != nullptr ? eventEditorLink->GetTarget() : nullptr;
  return target != nullptr && CMAVOEventEditor::ms_classId != 0 && target->IsA(CMAVOEventEditor::ms_classId)
             ? static_cast<CMAVOEventEditor*>(target)
             : nullptr;
}

CMAVOPaddleEditor* CMAVOPieceEditor::Paddles() const {
  CMAVOKel* target = paddleEditorLink != nullptr ? paddleEditorLink->GetTarget() : nullptr;
  return target != nullptr && CMAVOPaddleEditor::ms_classId != 0 && target->IsA(CMAVOPaddleEditor::ms_classId)
             ? static_cast<CMAVOPaddleEditor*>(target)
             : nullptr;
}

// ---- The link lists ------------------------------------------------------------------------

namespace {

s32 LinkCount(CMAVOPaddleEditor* paddles, s32 list) {
  // With no paddle editor the count is 0, so a count above 0 proves the pointer valid;
  // FillLinkList and DeleteSelectedLink rely on that.
  if (paddles == nullptr) return 0;
  return list == CMAVOPieceEditor::kEventList ? paddles->CountEventLinks() : paddles->CountLaneLinks();
}

}  // namespace

CMAVOCompListBox* CMAVOPieceEditor::ListBox(s32 list) {
  CMAVOGUI* dialog = ListDialog(list, CMAVOCompDialog::ms_classId);
  if (dialog == nullptr || CMAVOCompListBox::ms_classId == 0) return nullptr;
  CMAVOKel* box = dialog->FindById(kListBoxIds[list]);
  return box != nullptr && box->IsA(CMAVOCompListBox::ms_classId) ? static_cast<CMAVOCompListBox*>(box) : nullptr;
}

void CMAVOPieceEditor::FillLinkList(s32 list) {
  CMAVOCompListBox* box = ListBox(list);
  if (box == nullptr) return;
  CMAVOPaddleEditor* paddles = Paddles();
  box->RemoveEntries();
  const s32 count = LinkCount(paddles, list);
  for (s32 i = 0; i < count; ++i) {
    const std::string text = list == kEventList ? paddles->GetEventLinkText(i) : paddles->GetLaneLinkText(i);
    box->AddEntry(text.c_str(), i + 1);
  }
  box->LayoutEntries();
  if (paddleListSelected[list] > count || paddleListSelected[list] < 0) paddleListSelected[list] = 0;
  SelectLink(list, paddleListSelected[list]);
}

// Stores the index before looking for the list box, so the choice holds even when no box is found.
// Index 2 marks the entry with id 3; an index without an entry marks nothing.
void CMAVOPieceEditor::SelectLink(s32 list, s32 index) {
  if (list < 0 || list > 1) return;
  paddleListSelected[list] = index;
  CMAVOCompListBox* box = ListBox(list);
  if (box == nullptr) return;
  box->ResetEntryLooks();
  if (CMAVOCompListBoxEntry* entry = EntryWithId(box, index + 1)) {
    entry->SetLook(true);
    box->ScrollToEntry(entry);
  }
}

void CMAVOPieceEditor::StepLink(s32 list, bool forwards) {
  if (list < 0 || list > 1) return;
  const s32 count = LinkCount(Paddles(), list);
  s32 index = paddleListSelected[list];
  if (count <= 0) {
    // An empty list keeps its first place: no index below 0.
    index = 0;
  } else if (forwards) {
    index = index + 1 < count ? index + 1 : 0;
  } else {
    // With 3 links, index 0 wraps back to 2, and an index past the end also lands on 2.
    index = index > 0 && index <= count ? index - 1 : count - 1;
  }
  SelectLink(list, index);
}

void CMAVOPieceEditor::DeleteSelectedLink(s32 list) {
  if (list < 0 || list > 1) return;
  CMAVOPaddleEditor* paddles = Paddles();
  const s32 count = LinkCount(paddles, list);
  const s32 index = paddleListSelected[list];
  if (count <= 0 || index < 0 || index >= count) return;
  CMAVOCompListBox* box = ListBox(list);
  if (box != nullptr) {
    box->ResetEntryLooks();
    // The entry and the link are removed by the same index, read above. Later entries keep their
    // old ids until RefreshLinkLists notices the changed count and fills the list again. Deleting
    // a null result does nothing.
    delete EntryWithId(box, index + 1);
    box->LayoutEntries();
  }
  if (list == kEventList) {
    paddles->RemoveEventLinkAt(index);
  } else {
    paddles->RemoveLaneLinkAt(index);
  }
  // When the last link goes, the index was 0 already, so the selection needs no reset.
  if (LinkCount(paddles, list) > 0) {
    paddleListSelected[list] = 0;
    if (box != nullptr) {
      if (CMAVOCompListBoxEntry* first = EntryWithId(box, 1)) first->SetLook(true);
    }
  }
}

void CMAVOPieceEditor::ShowLinkList(s32 list, bool show) {
  if (CMAVOGUI* dialog = ListDialog(list, CMAVOGUI::ms_classId)) dialog->SetVisible(show);
}

void CMAVOPieceEditor::RefreshLinkLists() {
  CMAVOPaddleEditor* paddles = Paddles();
  for (s32 list : {kEventList, kLaneList}) {
    const s32 count = LinkCount(paddles, list);
    if (count == 0) {
      ShowLinkList(list, false);
    } else if (count != paddleListShown[list]) {
      // A refill depends on the count, so the entries are not rebuilt on every call.
      paddleListShown[list] = count;
      ShowLinkList(list, true);
      FillLinkList(list);
    } else if (questionOpen == 0) {
      // A list with an unchanged count is not brought back while a question is open.
      ShowLinkList(list, true);
    }
  }
}

void CMAVOPieceEditor::StepPaddleList(s32 list, s32 step) { StepLink(list, step > 0); }

void CMAVOPieceEditor::DeletePaddleListEntry(s32 list) { DeleteSelectedLink(list); }

// ---- The question --------------------------------------------------------------------------

void CMAVOPieceEditor::OpenQuestion(s32 kind, const char* title, const char* message) {
  const s32 yesId = OpenMessageBox(title, message, "Yes", "No", this, 0, 0, nullptr);
  // Without a Yes id no question is recorded; otherwise the editor would count one as open that no
  // click could answer.
  if (yesId == 0) return;
  questionKind = kind;
  questionYesId = yesId;
  questionOpen = 1;
}

// The No button's id is the Yes id plus 1. A click on another item returns false and leaves the
// question open; either answer closes the box and returns true.
bool CMAVOPieceEditor::AnswerQuestion(s32 itemId) {
  if (questionOpen == 0 || itemId == 0) return false;
  if (itemId == questionYesId + 1) {
    if (ms_trace) ZMEditorTrace("question %d no", questionKind);
    CloseMessageBox();
    questionOpen = 0;
    if (questionKind == kQuestionDeletePaddle) ClearPaddleListSizes();
    return true;
  }
  if (itemId != questionYesId) return false;
  if (ms_trace) ZMEditorTrace("question %d yes", questionKind);
  if (questionKind == kQuestionNewTrack) {
    // The track belongs to the race while a test drive runs.
    BodgeTrackEditPlugin* plugin = Plugin();
    if (testDriving == 0 && plugin != nullptr) plugin->ClearTrack();
  } else if (questionKind == kQuestionQuit) {
    // Only a flag is set here, so the click handler itself tears nothing down.
    quitRequested = 1;
  } else if (questionKind == kQuestionDeletePaddle) {
    if (CMAVOPaddleEditor* paddles = Paddles()) paddles->DeletePaddle(true);
  }
  CloseMessageBox();
  questionKind = 0;
  questionOpen = 0;
  return true;
}
