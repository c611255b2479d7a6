/*
 * Draws a lens flare as eight additive screen polygons while the camera stands in the sun box and
 * the sun is within its view. PreStage1 looks up the sun and builds the polygons once through
 * SetUp, and in later calls lets Place lay them out. Place leaves its result in `visible`, `port`
 * and the polygons' corners and alphas; PreStage2 only draws from these. Without a game camera as
 * parent, or without a sun and its box, the object asks to be deleted.
 */
#include "game/SceneEffects/ZMLensFlare.h"

#include <cmath>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiTexturingProperty.h"
#include "engine/Game/mavogamecamera.h"
#include "engine/Game/mavogameworld.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/mavokelregistrationmanager.h"
#include "game/CarEffects/ZMCarEffect.h"
#include "game/SceneEffects/ZMPVSSpace.h"

namespace {

// Blending on from the source alpha onto the frame (additive), pixels of
// alpha 0 dropped.
constexpr u16 kFlareAlphaFlags = 0x160d;

constexpr NiPoint2 kFlareTextureCoordinates[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};

const char* const kStar = "data\\SceneEffects\\LF_star";
const char* const kCircle = "data\\SceneEffects\\LF_circle";

// Writes x and y only and leaves z as it was made. The corners run in the order of
// kFlareTextureCoordinates, so v[0] carries (0, 0) and v[2] carries (1, 1); changing one order
// alone would twist the picture.
void SetCorners(NiScreenPolygon* polygon, f32 left, f32 top, f32 right, f32 bottom) {
  NiPoint3* v = polygon->GetVertices();
  v[0].x = left;
  v[0].y = top;
  v[1].x = right;
  v[1].y = top;
  v[2].x = right;
  v[2].y = bottom;
  v[3].x = left;
  v[3].y = bottom;
}

void SetAlpha(NiMaterialProperty* material, f32 alpha) {
  material->SetAlpha(alpha);
  material->IncrementRevision();
}

void MarkChanged(NiScreenPolygon* polygon) {
  // Or-ed in, so that other renderer flags of the polygon survive.
  polygon->SetRendererFlags(u16(polygon->GetRendererFlags() | kZMScreenPolygonChanged));
}

}  // namespace

// The corners are only a start value around the centre, which Place overwrites. The new object has
// no reference yet, so the caller has to keep it in an NiRefPtr, as SetUp does.
NiScreenPolygon* ZMMakeScreenQuad(const NiPoint2 textureCoordinates[4]) {
  const NiPoint3 corners[4] = {{0.4f, 0.4f, 0.0f}, {0.6f, 0.4f, 0.0f}, {0.6f, 0.6f, 0.0f}, {0.4f, 0.6f, 0.0f}};
  return MAVO_NEW NiScreenPolygon(4, corners, textureCoordinates, nullptr);
}

// Looks from the origin along +Y with Z up, so what is drawn next does not depend on where the
// game camera stands; `port` confines it to one player's view. Without a renderer nothing is set.
void ZMSetFixedScreenCamera(const NiRect& port) {
  CMAVONDLInterface* display = CMAVONDLInterface::Get();
  NiRenderer* renderer = display != nullptr ? static_cast<NiRenderer*>(display->renderer) : nullptr;
  if (renderer == nullptr) return;
  renderer->SetCameraData(NiPoint3(0.0f, 0.0f, 0.0f), NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(0.0f, 0.0f, 1.0f),
                          NiPoint3(1.0f, 0.0f, 0.0f), NiCameraFrustum(-1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 10.0f), port);
}

CMAVOGameCamera* ZMParentGameCamera(CMAVOKel* object) {
  CMAVOKelChildList* parent = object->GetParent();
  // A parent list need not be an object, so IsObject is asked before the cast and IsA before the
  // second one.
  if (CMAVOGameCamera::ms_classId == 0 || parent == nullptr || !parent->IsObject()) return nullptr;
  auto* kel = static_cast<CMAVOKel*>(parent);
  return kel->IsA(CMAVOGameCamera::ms_classId) ? static_cast<CMAVOGameCamera*>(kel) : nullptr;
}

// `factor` places an element on the line through the sun and the view's centre: negative values
// lie on the sun's side, positive ones opposite. The last entry's factor and half size are not
// read, since Place stretches that polygon over the whole view.
const ZMLensFlare::Element ZMLensFlare::ms_elements[kElements] = {
    {kCircle, NiColor(0.7f, 0.8f, 1.0f), -1.25f, 0.06f}, {kCircle, NiColor(1.0f, 0.7f, 0.7f), -0.6f, 0.06f},
    {kStar, NiColor(1.0f, 0.8f, 1.0f), -0.3f, 0.04f},    {kStar, NiColor(1.0f, 1.0f, 1.0f), -0.1f, 0.05f},
    {kCircle, NiColor(1.0f, 0.7f, 1.0f), 0.25f, 0.075f}, {kStar, NiColor(1.0f, 1.0f, 1.0f), 0.5f, 0.06f},
    {kCircle, NiColor(1.0f, 1.0f, 1.0f), 1.0f, 0.12f},   {"", NiColor(1.0f, 1.0f, 1.0f), 0.0f, 0.0f},
};

MAVO_DEFINE_CREATE(ZMLensFlare)

void ZMLensFlare::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOPlugin::ms_classId, nullptr);
}

ZMLensFlare::ZMLensFlare(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOPlugin(parent, registration) {
  enablestage = MAVO_PRESTAGE1 | MAVO_PRESTAGE2;
  propagatestage = 0;
}

ZMLensFlare::~ZMLensFlare() = default;

NiRefPtr<NiScreenPolygon>& ZMLensFlare::Polygon(u32 element) {
  NiRefPtr<NiScreenPolygon>* polygons[kElements] = {&polygon1, &polygon2, &polygon3, &polygon4,
                                                    &polygon5, &polygon6, &polygon7, &polygon8};
  // Elements count from 1: 1 answers polygon1 and 8 answers polygon8, while 0 or 9 would index
  // outside the array. Material keeps the same numbering, so that a polygon and its material stay
  // paired.
  return *polygons[element - 1];
}

NiRefPtr<NiMaterialProperty>& ZMLensFlare::Material(u32 element) {
  NiRefPtr<NiMaterialProperty>* materials[kElements] = {&material1, &material2, &material3, &material4,
                                                        &material5, &material6, &material7, &material8};
  return *materials[element - 1];
}

void ZMLensFlare::SetUpFlarePolygon(NiScreenPolygon* polygon, NiRefPtr<NiMaterialProperty>* material,
                                    CMAVOString textureName, NiColor colour) {
  NiPropertyState* state = polygon->GetPropertyState();
  // 1. The texture, modulated by the material's colour.
  if (textureName.c_str() != nullptr && textureName.c_str()[0] != '\0') {
    auto* texturing = MAVO_NEW NiTexturingProperty;
    texturing->SetApplyMode(NiTexturingProperty::APPLY_MODULATE);
    texturing->SetBaseMapTexture(ZMLoadEffectTexture(textureName.c_str()));
    NiTexturingPropertyMap* map = texturing->GetMap(NiTexturingProperty::BASE_INDEX);
    map->m_eFilter = NiTexturingPropertyMap::FILTER_TRILERP;
    map->m_eClamp = NiTexturingPropertyMap::WRAP_S_WRAP_T;
    state->SetProperty(texturing);
  }
  // 2. The colour, opaque until placed.
  *material = MAVO_NEW NiMaterialProperty;
  (*material)->SetAmbient(colour);
  (*material)->SetDiffuse(colour);
  (*material)->SetEmissive(colour);
  (*material)->SetAlpha(1.0f);
  (*material)->IncrementRevision();
  // The polygon and the member share this one material, which is how an alpha set in Place reaches
  // the drawn polygon.
  state->SetProperty(*material);
  // 3. Added onto the frame.
  auto* alpha = MAVO_NEW NiAlphaProperty;
  alpha->SetFlags(kFlareAlphaFlags);
  alpha->SetTestReference(0);
  state->SetProperty(alpha);
  // 4.
  MarkChanged(polygon);
}

// Raises setUpDone before anything can fail, so the search runs once; on false PreStage1 has the
// object deleted. sunNode is set only after both lookups succeed, and the other methods take it as
// the sign that the polygons exist.
bool ZMLensFlare::SetUp() {
  // 1.
  setUpDone = true;
  // 2 - 3. The sun and the region it is seen from; a sun box that is not
  // a geometry, or whose vertices are gone, is no sun box.
  NiAVObject* sun = ZMPVSSpace::FindInWorld("sundummy");
  if (sun == nullptr) return false;
  NiGeometry* box = ZMPVSSpace::GeometryWithVertices(ZMPVSSpace::FindInWorld("sunbox"));
  if (box == nullptr) return false;
  // 4.
  sunNode = sun;
  // 5. The eight polygons.
  for (u32 element = 1; element <= kElements; ++element) {
    const Element& e = ms_elements[element - 1];
    Polygon(element) = ZMMakeScreenQuad(kFlareTextureCoordinates);
    SetUpFlarePolygon(Polygon(element), &Material(element), CMAVOString(e.texture), e.colour);
  }
  // 6. The box in the sun box's model space ...
  ZMPVSSpace::MeasureVertices(box, &boxMinimum, &boxMaximum);
  // 7 - 8. ... moved to where it stands in the room.
  CMAVOKel* world = CMAVOKelRegistrationManager::Get()->FindById(1, CMAVOGameWorld::ms_classId, 1);
  if (NiNode* still = world != nullptr ? static_cast<CMAVOGameWorld*>(world)->GetStaticRoot() : nullptr) {
    // Brings the world transforms up to date, because the box's world translation is read just
    // below.
    still->Update(1.0f, true);
  }
  // Corners of -50 and 50 in X with the box at 200 become 150 and 250. Only the translation is
  // added, so the result fits a box that stands unrotated and unscaled.
  boxMinimum = boxMinimum + box->GetWorldTranslate();
  boxMaximum = boxMaximum + box->GetWorldTranslate();
  return true;
}

void ZMLensFlare::Place(CMAVOGameCamera* camera) {
  // 1. A failed projection leaves (0, 0) or a point outside the window.
  // The screen point is taken into the view's own 0 .. 1 square: the
  // flare is laid out around the view's centre and drawn within the view,
  // which is the whole screen for one player and a part of it in a split
  // screen.
  f32 x = 0.0f;
  f32 y = 0.0f;
  CMAVONiCamera* view = camera->GetCamera();
  if (view != nullptr) view->WorldPointToViewport(sunNode->GetTranslate(), x, y);
  // Without a view the full window stands in and x and y stay 0, which the visibility test below
  // rejects.
  port = view != nullptr ? view->GetViewPort() : NiRect(0.0f, 1.0f, 1.0f, 0.0f);
  const f32 width = port.m_right - port.m_left;
  const f32 height = port.m_top - port.m_bottom;
  // Keeps an empty port out of the divisions below; written as a negation, the test also catches a
  // NaN.
  if (!(width > 0.0f && height > 0.0f)) {
    visible = false;
    return;
  }
  // In a view that covers the right half of the window (0.5 to 1), a sun at 0.75 becomes 0.5, the
  // middle of that view.
  x = (x - port.m_left) / width;
  y = (y - port.m_bottom) / height;
  // 2 - 3. Height is not tested.
  NiAVObject* cameraNode = camera->GetNode();
  const NiPoint3 c = cameraNode != nullptr ? cameraNode->GetTranslate() : NiPoint3(0.0f, 0.0f, 0.0f);
  visible = cameraNode != nullptr && boxMinimum.x < c.x && c.x < boxMaximum.x && boxMinimum.y < c.y &&
            c.y < boxMaximum.y && 0.01f < x && x < 0.99f && 0.01f < y && y < 0.99f;
  // 4.
  if (!visible) return;
  // 5. Fading with the sun's distance from the centre.
  const f32 m = std::fabs(x - 0.5f) + std::fabs(y - 0.5f);
  for (u32 element = 1; element < kElements; ++element) {
    const Element& e = ms_elements[element - 1];
    // With the sun at x 0.7, factor 1 lands at 0.3, mirrored through the centre, and factor -1.25
    // at 0.75, just beyond the sun.
    const f32 u = 0.5f + e.factor * (0.5f - x);
    const f32 v = 0.5f + e.factor * (0.5f - y);
    NiScreenPolygon* polygon = Polygon(element);
    SetCorners(polygon, u - e.halfSize, v - e.halfSize, u + e.halfSize, v + e.halfSize);
    SetAlpha(Material(element), (1.0f - m) * 0.25f);
    MarkChanged(polygon);
  }
  SetCorners(polygon8, 0.0f, 0.0f, 1.0f, 1.0f);
  SetAlpha(material8, (1.0f - m) / 5.0f);
  MarkChanged(polygon8);
}

int ZMLensFlare::PreStage1(u32) {
  // Only a game camera projects the sun.
  CMAVOGameCamera* camera = ZMParentGameCamera(this);
  if (camera == nullptr) return MAVO_STAGE_DELETE;
  // sunNode is null until SetUp has succeeded, so the first call only sets up and placing starts
  // with the second.
  if (sunNode != nullptr) Place(camera);
  if (!setUpDone && !SetUp()) return MAVO_STAGE_DELETE;
  return MAVO_STAGE_CONTINUE;
}

int ZMLensFlare::PreStage2(u32) {
  if (sunNode == nullptr || !visible) return MAVO_STAGE_CONTINUE;
  // Has to come before the draws, and uses the port that Place stored in pre-stage 1. The former
  // camera data is not put back here, so later drawing has to set its own.
  ZMSetFixedScreenCamera(port);
  NiRenderer* renderer = CMAVONDLInterface::Get()->renderer;
  for (u32 element = 1; element <= kElements; ++element) Polygon(element)->Draw(renderer);
  return MAVO_STAGE_CONTINUE;
}
