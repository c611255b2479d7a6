/*
 * Follows the car one place ahead of the player and keeps a textured screen quad over it.
 * PreStage1 makes the choice, setting the shown flags and moving the quad's vertices; PreStage2
 * only reads the flags and draws. The search and the hold both need the camera and the player's
 * car that SetUp links, so a failed SetUp ends the update and is tried again on a later one. The
 * script methods supply the textures and the timing values. Places are counted from 0.
 */
#include "game/SceneEffects/CZMPluginScreenCarPosition.h"

#include <iterator>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelreference.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "engine/Token/MAVOToken.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/Race/ZMContextGame.h"
#include "game/SceneEffects/ZMLensFlare.h"
#include "game/cars/czmplugincarpcont.h"
#include "game/cars/zmcar.h"

namespace {

// Blending on, from the source alpha onto the inverse destination alpha;
// pixels of alpha 0 dropped.
constexpr u16 kIndicatorAlphaFlags = 0x172d;
// The cameras that are never the player's view.
constexpr s32 kNotTheView = 300;
constexpr u32 kPlaces = 4;

// The corner order must match the one PlaceOver writes: the first vertex, at low x and low y,
// takes (0, 1), and the third, at high x and high y, takes (1, 0).
constexpr NiPoint2 kIndicatorTextureCoordinates[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

constexpr MAVOScriptKeyword kIndicatorKeywords[] = {
    {"tga", CZMPluginScreenCarPosition::ScriptTga},
    {"distance", CZMPluginScreenCarPosition::ScriptDistance},
    {"buffer", CZMPluginScreenCarPosition::ScriptBuffer},
    {"startPause", CZMPluginScreenCarPosition::ScriptStartPause},
};
// Starts zeroed and is one entry longer than the keyword list. RegisterWords fills it and
// InitScript hands it to the class.
MAVOKelScriptMethod s_indicatorMethods[std::size(kIndicatorKeywords) + 1] = {};

CMAVOKel* IndicatorTarget(const CMAVOKelReference* link) { return link != nullptr ? link->GetTarget() : nullptr; }

// A null target takes the link off the object it points to now; a link that is already empty is
// left alone.
void IndicatorLink(CMAVOKelReference* link, CMAVOKel* target) {
  if (link == nullptr) return;
  if (target != nullptr) {
    target->AddReferrer(link);
  } else if (CMAVOKel* old = link->GetTarget()) {
    old->RemoveReferrer(link);
  }
}

CZMPluginScreenCarPosition* Indicator(CMAVOCacheKelScriptCreator* reader) {
  return static_cast<CZMPluginScreenCarPosition*>(reader->GetCurrentObject());
}

}  // namespace

MAVO_DEFINE_CREATE(CZMPluginScreenCarPosition)

void CZMPluginScreenCarPosition::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, s_indicatorMethods);
}

void CZMPluginScreenCarPosition::RegisterWords() {
  static bool done = false;
  if (done) return;
  done = true;
  MAVORegisterScriptWords(s_indicatorMethods, kIndicatorKeywords);
}

CZMPluginScreenCarPosition::CZMPluginScreenCarPosition(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2;
  propagatestage = 0;
  camera = CreateReference(nullptr);
  playerCar = CreateReference(nullptr);
  chosenCar = CreateReference(nullptr);
}

// The references are owned, and go with the object.
CZMPluginScreenCarPosition::~CZMPluginScreenCarPosition() = default;

// A place above 3 gives null, and so does one whose texture was not read, so callers must test the
// result.
NiScreenPolygon* CZMPluginScreenCarPosition::Polygon(u32 place) const {
  const NiRefPtr<NiScreenPolygon>* polygons[kPlaces] = {&polygon0, &polygon1, &polygon2, &polygon3};
  return place < kPlaces ? static_cast<NiScreenPolygon*>(*polygons[place]) : nullptr;
}

// Returns a reference so that callers can both read and set the flag. A place above 3 falls back
// to the flag of place 0, so the range has to be kept by the caller.
bool& CZMPluginScreenCarPosition::Shown(u32 place) {
  bool* shown[kPlaces] = {&shown0, &shown1, &shown2, &shown3};
  return *shown[place < kPlaces ? place : 0];
}

CMAVOGameCamera* CZMPluginScreenCarPosition::GetCamera() const {
  return static_cast<CMAVOGameCamera*>(IndicatorTarget(camera));
}
CZMCar* CZMPluginScreenCarPosition::GetPlayerCar() const { return static_cast<CZMCar*>(IndicatorTarget(playerCar)); }
CZMCar* CZMPluginScreenCarPosition::GetChosenCar() const { return static_cast<CZMCar*>(IndicatorTarget(chosenCar)); }

void CZMPluginScreenCarPosition::SetUpPolygonProperties(NiScreenPolygon* polygon, const char* textureName) {
  NiPropertyState* state = polygon->GetPropertyState();
  auto* texturing = MAVO_NEW NiTexturingProperty;
  texturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
  texturing->SetBaseMapTexture(ZMLoadEffectTexture(textureName));
  NiTexturingPropertyMap* map = texturing->GetMap(NiTexturingProperty::BASE_INDEX);
  map->m_eFilter = NiTexturingPropertyMap::FILTER_TRILERP;
  map->m_eClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
  state->SetProperty(texturing);
  auto* material = MAVO_NEW NiMaterialProperty;
  // White at full alpha, under the modulate mode, lets the texture's own colours and alpha come
  // through.
  const NiColor white(1.0f, 1.0f, 1.0f);
  material->SetAmbient(white);
  material->SetDiffuse(white);
  material->SetEmissive(white);
  material->SetAlpha(1.0f);
  material->IncrementRevision();
  state->SetProperty(material);
  auto* alpha = MAVO_NEW NiAlphaProperty;
  alpha->SetFlags(kIndicatorAlphaFlags);
  alpha->SetTestReference(0);
  state->SetProperty(alpha);
  polygon->SetRendererFlags(u16(polygon->GetRendererFlags() | kZMScreenPolygonChanged));
}

// The quad is finished before it is stored, and the assignment releases a polygon that an earlier
// tga line left at this place.
void CZMPluginScreenCarPosition::ReadTextures(u32 place, const char* textureName) {
  NiRefPtr<NiScreenPolygon>* polygons[kPlaces] = {&polygon0, &polygon1, &polygon2, &polygon3};
  if (place >= kPlaces) return;
  NiScreenPolygon* polygon = ZMMakeScreenQuad(kIndicatorTextureCoordinates);
  SetUpPolygonProperties(polygon, textureName);
  *polygons[place] = polygon;
}

// Reads up to four names separated by commas. Two names, for example, fill places 0 and 1 and
// leave places 2 and 3 as they were.
int CZMPluginScreenCarPosition::ScriptTga(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  CZMPluginScreenCarPosition* self = Indicator(reader);
  for (u32 place = 0; place < kPlaces; ++place) {
    if (place != 0) {
      // A short line ends at its last name; the places after it get no
      // polygon.
      CMAVOToken* ahead = reader->AdvanceKeep();
      if (ahead == nullptr) break;
      if (ahead->GetKind() != MAVO_TOKEN_CHAR || ahead->GetChar() != ',') {
        // The token is handed back so that the reader can still parse it as what follows; the
        // places already read keep their polygons.
        reader->StepBack();
        reader->ReportError(ahead, "No comma seperator");
        break;
      }
    }
    const CMAVOString name = reader->ReadStringValue();
    if (name.Length() == 0) break;
    self->ReadTextures(place, name.c_str());
  }
  return 1;
}

int CZMPluginScreenCarPosition::ScriptDistance(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Indicator(reader)->distance = reader->ReadFloat();
  return 1;
}

int CZMPluginScreenCarPosition::ScriptBuffer(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Indicator(reader)->buffer = reader->ReadFloat();
  return 1;
}

int CZMPluginScreenCarPosition::ScriptStartPause(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  Indicator(reader)->startPause = MAVOTruncateToInt(reader->ReadFloat());
  return 1;
}

void CZMPluginScreenCarPosition::HideAll() {
  for (u32 place = 0; place < kPlaces; ++place) Shown(place) = false;
}

// True only once both the camera and the player's car are linked. A camera linked before a later
// test fails stays linked, and the next call goes through the cameras again.
bool CZMPluginScreenCarPosition::SetUp() {
  // 1. The last game camera that is not id 300.
  CMAVOKelInstanceIterator cameras(CMAVOGameCamera::ms_classId, 1);
  while (CMAVOKel* object = cameras.Next()) {
    if (object->GetId() != kNotTheView) IndicatorLink(camera, object);
  }
  // 2. Idle while several people race, or none does.
  CMAVOKelRegistrationManager* registry = CMAVOKelRegistrationManager::Get();
  // One CZMPluginCarPCont stands for one human player. The count also means that FindFirst below
  // has an object to find.
  if (registry->CountInstances(CZMPluginCarPCont::ms_classId, 0) != 1) return false;
  // 3. The player's car.
  CMAVOKel* driver = registry->FindFirst(CZMPluginCarPCont::ms_classId, 0);
  CMAVOKelChildList* parent = driver->GetParent();
  // The plug-in sits in its car's child list, so its parent leads to the car. IsObject is asked
  // before the downcast, and IsA then confirms the class.
  CMAVOKel* car = parent != nullptr && parent->IsObject() ? static_cast<CMAVOKel*>(parent) : nullptr;
  if (car == nullptr || !car->IsA(CZMCar::ms_classId) || GetCamera() == nullptr) return false;
  IndicatorLink(playerCar, car);
  setUpDone = true;
  return true;
}

bool CZMPluginScreenCarPosition::Project(CZMCar* car, f32* x, f32* y) {
  CMAVOGameCamera* view = GetCamera();
  CZMCar* player = GetPlayerCar();
  NiAVObject* node = car->GetNode();
  NiAVObject* playerNode = player != nullptr ? player->GetNode() : nullptr;
  if (view == nullptr || view->GetCamera() == nullptr || node == nullptr || playerNode == nullptr) return false;
  *x = 0.0f;
  *y = 0.0f;
  view->GetCamera()->WorldPointToViewport(node->GetTranslate(), *x, *y);
  // The window is tested before the point is raised: y 0.9 passes and comes back as 1.0. A
  // coordinate that is not a number fails too, because the whole condition is negated.
  if (!(0.05f < *x && *x < 0.95f && 0.05f < *y && *y < 0.95f)) return false;
  const NiPoint3 apart = playerNode->GetTranslate() - node->GetTranslate();
  // Both sides are squared, which spares a square root: the default distance of 100 is compared as
  // 10000.
  if (!(apart.SqrLength() < distance * distance)) return false;
  *y += 0.1f;
  return true;
}

void CZMPluginScreenCarPosition::PlaceOver(u32 place, f32 x, f32 y) {
  NiScreenPolygon* polygon = Polygon(place);
  if (polygon == nullptr) return;
  NiPoint3* v = polygon->GetVertices();
  v[0].x = x - 0.05f;
  v[0].y = y - 0.05f;
  v[1].x = x + 0.05f;
  v[1].y = y - 0.05f;
  v[2].x = x + 0.05f;
  v[2].y = y + 0.05f;
  v[3].x = x - 0.05f;
  v[3].y = y + 0.05f;
  polygon->SetRendererFlags(u16(polygon->GetRendererFlags() | NiScreenPolygon::CHANGED));
}

// The reset comes first, so it needs neither camera nor car. The pause test comes before both
// counters, so a paused race freezes them and leaves the shown flag as it was.
int CZMPluginScreenCarPosition::PreStage1(u32 phase) {
  // 1. Reset before the race runs.
  if (phase == CMAVOKel::StateIdB() || phase == CZMContextGame::StatePreview() ||
      phase == CZMContextGame::StateCountdown()) {
    HideAll();
    holdCounter = 0.0f;
    startPause = 100;
    return MAVO_STAGE_CONTINUE;
  }
  // 2. A rebuilt race took the camera or the player's car: set up again.
  if (setUpDone && (GetCamera() == nullptr || GetPlayerCar() == nullptr)) {
    setUpDone = false;
    HideAll();
  }
  if (!setUpDone && !SetUp()) return MAVO_STAGE_CONTINUE;
  // 3.
  if (phase == CZMContextGame::StatePaused()) return MAVO_STAGE_CONTINUE;
  // 4.
  if (startPause > 0) {
    --startPause;
    shown0 = false;
    return MAVO_STAGE_CONTINUE;
  }
  // Not null here: step 2 drops a set-up whose car is gone, and SetUp succeeds only with a car.
  CZMCar* player = GetPlayerCar();
  // 5 - 6. Search.
  if (holdCounter > buffer || GetChosenCar() == nullptr) {
    // With a buffer of 15, the search frame ends with the counter at 1, the next 15 frames hold
    // and bring it to 16, and 16 > 15 then searches again.
    holdCounter = 0.0f;
    HideAll();
    const s32 position = player->GetRacePosition();
    CMAVOKelInstanceIterator cars(CZMCar::ms_classId, 0);
    while (CMAVOKel* object = cars.Next()) {
      // The leader has nobody ahead, so the search ends with everything hidden.
      if (position == 0) break;
      auto* car = static_cast<CZMCar*>(object);
      if (car == player) continue;
      const s32 place = car->GetRacePosition();
      // A player at position 4 looks for place 3, the last with a polygon; at position 5 the car
      // ahead is at place 4 and nothing is shown.
      if (place != position - 1 || place > 3) continue;
      // Emptied before the projection test, so a car that fails it leaves no chosen car and the
      // next update searches again.
      IndicatorLink(chosenCar, nullptr);
      f32 x = 0.0f;
      f32 y = 0.0f;
      if (!Project(car, &x, &y)) continue;
      IndicatorLink(chosenCar, car);
      // The hold frames go on using this place's polygon, even if the cars change places
      // meanwhile.
      chosenPlace = place;
      Shown(u32(place)) = true;
      PlaceOver(u32(place), x, y);
    }
  } else {
    // 7. Hold.
    f32 x = 0.0f;
    f32 y = 0.0f;
    if (!Project(GetChosenCar(), &x, &y)) {
      // With the link empty, the next running update searches at once instead of waiting out the
      // buffer.
      IndicatorLink(chosenCar, nullptr);
      HideAll();
    } else {
      PlaceOver(u32(chosenPlace), x, y);
    }
  }
  // 8.
  holdCounter += 1.0f;
  return MAVO_STAGE_CONTINUE;
}

int CZMPluginScreenCarPosition::PreStage2(u32) {
  for (u32 place = 0; place < kPlaces; ++place) {
    // The search hides every place and then shows at most one, so the loop can stop at the first
    // flag it finds set.
    if (!Shown(place)) continue;
    NiScreenPolygon* polygon = Polygon(place);
    if (polygon == nullptr) return MAVO_STAGE_CONTINUE;
    ZMSetFixedScreenCamera();
    polygon->Draw(CMAVONDLInterface::Get()->renderer);
    return MAVO_STAGE_CONTINUE;
  }
  return MAVO_STAGE_CONTINUE;
}
