/*
 * Gives the user interface its click and hover-on sounds. Each object owns references to two sound
 * producers, made in its constructor before its script words are read; the two keywords only fill
 * in an effect name and a volume. PlayGUISound looks up the first such object and plays one of its
 * producers, and does nothing when there is no object or the producer could not be made.
 */
#include "engine/Sound/MAVOGUISound.h"

#include <iterator>

#include "engine/Gui/MAVOGUIHooks.h"
#include "engine/Sound/MAVOPluginSFXProducer.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {

CMAVOPluginSFXProducer* ProducerOf(const CMAVOKelReference* link) {
  return link != nullptr ? static_cast<CMAVOPluginSFXProducer*>(link->GetTarget()) : nullptr;
}

CMAVOKelReference* MakeProducer(CMAVOGUISound* owner) {
  // The producer becomes a sibling of the owner, or its child when the owner has no parent.
  CMAVOKelChildList* parent = owner->GetParent();
  CMAVOKel* made = CMAVOPluginSFXProducer::Create(parent != nullptr ? parent : owner);
  if (made == nullptr) return nullptr;
  static_cast<CMAVOPluginSFXProducer*>(made)->positional = 0;
  return owner->CreateReference(made);
}

// "name", volume: the producer's effect and volume.
int ReadSound(CMAVOCacheKelScriptCreator* reader, CMAVOPluginSFXProducer* producer) {
  CMAVOString effect;
  reader->ReadString(effect);
  reader->ReadComma();
  const f32 volume = reader->ReadFloat();
  // The tokens are consumed even without a producer, so the reader still ends up behind the line.
  if (producer != nullptr) {
    producer->TakeSFXName(effect);
    producer->volume = volume;
  }
  return 1;
}

}  // namespace

MAVO_DEFINE_CREATE(CMAVOGUISound)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kGuiSoundKeywords[] = {{"clicksound", CMAVOGUISound::ScriptClickSound},
                                                   {"hoveronsound", CMAVOGUISound::ScriptHoverOnSound}};
MAVOKelScriptMethod s_guiSoundMethods[std::size(kGuiSoundKeywords) + 1] = {};

}  // namespace

void CMAVOGUISound::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CMAVOKelScript::ms_classId, s_guiSoundMethods);
}

void CMAVOGUISound::RegisterWords() { MAVORegisterScriptWords(s_guiSoundMethods, kGuiSoundKeywords); }

CMAVOGUISound::CMAVOGUISound(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CMAVOKelScript(parent, registration) {
  // A null link is allowed: GetClickProducer and GetHoverProducer turn it into a null producer,
  // and the play methods then do nothing.
  clickProducer = MakeProducer(this);
  hoverProducer = MakeProducer(this);
}

CMAVOGUISound::~CMAVOGUISound() = default;

CMAVOPluginSFXProducer* CMAVOGUISound::GetClickProducer() const { return ProducerOf(clickProducer); }
CMAVOPluginSFXProducer* CMAVOGUISound::GetHoverProducer() const { return ProducerOf(hoverProducer); }

void CMAVOGUISound::PlayClickSound() {
  if (CMAVOPluginSFXProducer* producer = GetClickProducer()) producer->Play(0);
}

void CMAVOGUISound::PlayHoverSound() {
  if (CMAVOPluginSFXProducer* producer = GetHoverProducer()) producer->Play(0);
}

void CMAVOGUISound::PlayGUISound(int kind) {
  auto* sound = static_cast<CMAVOGUISound*>(CMAVOKelRegistrationManager::Get()->FindFirst(ms_classId, 1));
  if (sound == nullptr) return;
  // Any kind other than the click plays the hover sound.
  if (kind == MAVO_GUI_SOUND_CLICK) {
    sound->PlayClickSound();
  } else {
    sound->PlayHoverSound();
  }
}

int CMAVOGUISound::ScriptClickSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  // The current object is the GUI sound whose block is being read, which is what the cast relies
  // on.
  return ReadSound(reader, static_cast<CMAVOGUISound*>(reader->GetCurrentObject())->GetClickProducer());
}

int CMAVOGUISound::ScriptHoverOnSound(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  return ReadSound(reader, static_cast<CMAVOGUISound*>(reader->GetCurrentObject())->GetHoverProducer());
}
