/*
 * Tests how NIF scenes load, are cloned and take textures from a dictionary by name. CarFile and
 * DictionaryFile build two small files that SetUp writes for each test; a test then reads an arena
 * script and looks the resources up by upper-case name. A second name on a NIF's res line is its
 * dictionary, and ExpectApplied holds the rule for which textures are swapped, whichever of the
 * two was loaded first. Other tests watch what the renderer prepares during a load and how an
 * unload in the middle of one is put off.
 */
#include "NiMain/NiNode.h"
#include "NiMain/NiTextureEffect.h"
#include "NiMain/NiTexturingProperty.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriShapeData.h"
#include "NiMain/Pak/MAVOPakBuilder.h"
#include "tests/NiMain/NiStreamBytes.h"
#include "tests/engine/ResManager/res_test_support.h"

namespace restest {
namespace {

// Both files use this 80-letter name, so a key of that length has to survive saving, loading and
// lookup.
const std::string kLongName(80, 'L');

// A texture holding a width x width image, under the name.
NiSourceTexture* Texture(const char* textureName, u32 width) {
  auto* texture =
      NiSourceTexture::CreateFromPixelData(MAVO_NEW NiPixelData(width, width, NiPixelFormatDesc::RGBA32, 1));
  texture->SetName(textureName);
  return texture;
}

// The null arguments leave the optional vertex arrays out. The two arrays are not freed here
// because the NiTriShapeData takes them over.
NiTriShape* Triangle(const char* shapeName) {
  auto* positions = MAVO_NEW_ARRAY(NiPoint3, 3);
  positions[1] = NiPoint3(1, 0, 0);
  positions[2] = NiPoint3(0, 1, 0);
  u16* list = MAVO_NEW_ARRAY(u16, 3);
  list[0] = 0;
  list[1] = 1;
  list[2] = 2;
  auto* shape = MAVO_NEW NiTriShape(MAVO_NEW NiTriShapeData(3, positions, nullptr, nullptr, nullptr, 1, list));
  shape->SetName(shapeName);
  return shape;
}

std::vector<u8> Save(const std::vector<NiObject*>& tops) { return NiStreamBytesOf(tops); }

// "root": "body" (base, bump and glow maps named SKIN, SKIN and the long
// name, dark map OTHER, decal SKIN), "wheel", and a texture effect "light"
// with SKIN.
std::vector<u8> CarFile() {
  // The smart pointer keeps the tree alive while Save writes it and releases it on return. The
  // children are held by the root once added.
  NiRefPtr<NiNode> root = MAVO_NEW NiNode;
  root->SetName("root");
  NiTriShape* body = Triangle("body");
  // One texture object fills the base, bump and decal slots and the light, so any difference
  // between them after a swap comes from the slot, not from the texture.
  NiSourceTexture* skin = Texture("SKIN", 16);
  auto* texturing = MAVO_NEW NiTexturingProperty;
  texturing->SetMap(NiTexturingProperty::BASE_INDEX, MAVO_NEW NiTexturingPropertyMap(skin));
  texturing->SetMap(NiTexturingProperty::DARK_INDEX, MAVO_NEW NiTexturingPropertyMap(Texture("OTHER", 16)));
  texturing->SetMap(NiTexturingProperty::GLOW_INDEX, MAVO_NEW NiTexturingPropertyMap(Texture(kLongName.c_str(), 16)));
  texturing->SetMap(NiTexturingProperty::BUMP_INDEX, MAVO_NEW NiTexturingPropertyBumpMap(skin));
  texturing->SetMap(NiTexturingProperty::DECAL_BASE, MAVO_NEW NiTexturingPropertyMap(skin));
  body->GetPropertyList().AddHead(texturing);
  root->AddChild(body);
  root->AddChild(Triangle("wheel"));
  auto* light = MAVO_NEW NiTextureEffect;
  light->SetName("light");
  light->SetTexture(skin);
  root->AddChild(light);
  return Save({root});
}

// The dictionary: its own SKIN and long-named texture.
std::vector<u8> DictionaryFile() {
  // These are 32 wide where the car's are 16, so textures are matched by name although their
  // images differ. The smart pointers hold them until Save is done.
  NiRefPtr<NiObject> skin = Texture("SKIN", 32);
  NiRefPtr<NiObject> longer = Texture(kLongName.c_str(), 32);
  return Save({skin, longer});
}

// The scene must have a "body" with a texturing property and a map in the slot, since nothing is
// checked on the way. The result is a plain pointer, so the caller has to keep the scene alive.
NiTexture* SlotTexture(NiAVObject* scene, u32 slot) {
  auto* texturing =
      NiKindCast<NiTexturingProperty>(scene->FindObjectByName("body")->GetPropertyByType(NiProperty::TEXTURING));
  return texturing->GetMap(slot)->m_spTexture;
}

NiTexture* EffectTexture(NiAVObject* scene) {
  return NiKindCast<NiTextureEffect>(scene->FindObjectByName("light"))->GetTexture();
}

class NIFResources : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    disc.Write("car.nif", CarFile());
    disc.Write("tex.nif", DictionaryFile());
  }
  CMAVOResourceInstanceNIF* Car() { return Named<CMAVOResourceInstanceNIF>("CAR.NIF"); }
  CMAVOResourceInstanceTextureDictionary* Dictionary() {
    return Named<CMAVOResourceInstanceTextureDictionary>("TEX.NIF");
  }
  // The scene uses the dictionary's textures in every named slot it has
  // them for, and its own elsewhere.
  void ExpectApplied(NiAVObject* scene, CMAVOResourceInstanceNIF* nif) {
    CMAVOResourceInstanceTextureDictionary* dictionary = Dictionary();
    NiSourceTexture* skin = dictionary->FindTexture("SKIN");
    // Without this check a null skin would equal an empty slot below. A failed ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(SlotTexture(scene, NiTexturingProperty::BASE_INDEX), skin);
    EXPECT_EQ(SlotTexture(scene, NiTexturingProperty::BUMP_INDEX), skin);
    EXPECT_EQ(SlotTexture(scene, NiTexturingProperty::GLOW_INDEX), dictionary->FindTexture(kLongName.c_str()));
    EXPECT_EQ(EffectTexture(scene), skin);
    // The decal keeps the car's own texture although its name is in the dictionary. The dark map
    // stays because the dictionary has no OTHER.
    NiTexture* decal = SlotTexture(scene, NiTexturingProperty::DECAL_BASE);
    EXPECT_NE(decal, skin);
    EXPECT_STREQ(decal->GetName(), "SKIN");
    EXPECT_STREQ(SlotTexture(scene, NiTexturingProperty::DARK_INDEX)->GetName(), "OTHER");
    // The shared object map has to follow the swap: SKIN now finds the dictionary's texture, while
    // OTHER is still listed.
    EXPECT_EQ(nif->GetSharedObjects().Find("SKIN"), skin);
    EXPECT_NE(nif->GetSharedObjects().Find("OTHER"), nullptr);
  }
};

TEST_F(NIFResources, ClonesKeepTheirNames) {
  Read("class CMAVOResourceArena { name \"cars\" res CMAVOResourceInstanceNIF \"car.nif\" }\n");
  CMAVOResourceInstanceNIF* car = Car();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->GetLoadState(), 4u);
  NiRefPtr<NiAVObject> scene = car->GetScene();
  NiRefPtr<NiAVObject> clone = car->CloneScene();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, scene);
  EXPECT_STREQ(clone->GetName(), "root");
  // Checked for null first, because a missing body would also differ from the scene's and pass the
  // next line.
  ASSERT_NE(clone->FindObjectByName("body"), nullptr);
  EXPECT_NE(clone->FindObjectByName("body"), scene->FindObjectByName("body"));
  NiRefPtr<NiAVObject> wheel = car->CloneObject("wheel");
  ASSERT_NE(wheel, nullptr);
  EXPECT_STREQ(wheel->GetName(), "wheel");
  EXPECT_EQ(car->CloneObject("nothing"), nullptr);
  // The map's objects carry their keys as names.
  EXPECT_STREQ(NiKindCast<NiTexture>(car->GetSharedObjects().Find(kLongName.c_str()))->GetName(), kLongName.c_str());
}

TEST_F(NIFResources, AFailedLoadEndsLoadedWithoutAScene) {
  Read("class CMAVOResourceArena { res CMAVOResourceInstanceNIF \"missing.nif\" }\n");
  auto* missing = Named<CMAVOResourceInstanceNIF>("MISSING.NIF");
  ASSERT_NE(missing, nullptr);
  // State 4 says that the load has ended, not that it worked, so users of the resource must check
  // the scene for null.
  EXPECT_EQ(missing->GetLoadState(), 4u);
  EXPECT_EQ(missing->GetScene(), nullptr);
  EXPECT_EQ(missing->CloneScene(), nullptr);
  EXPECT_EQ(missing->CloneObject("root"), nullptr);
}

TEST_F(NIFResources, TexturesArePreparedOnlyWithoutADictionaryAndTheSwitchIsRestored) {
  // The precache switch is static, so a load that changes it would affect later ones. Both
  // starting values are tried because a load that simply left it false would pass with false
  // alone.
  for (bool before : {false, true}) {
    for (bool withDictionary : {false, true}) {
      NiSourceTexture::SetUsePrecache(before);
      renderer->texturesPrepared = 0;
      manager->FlushArena("cars");
      // The resource has to go before the next Read, or the name would find the old one and there
      // would be no fresh load to count.
      delete Car();
      Read(std::string("class CMAVOResourceArena { name \"cars\" res CMAVOResourceInstanceNIF \"car.nif\"") +
           (withDictionary ? ", \"tex.nif\"" : "") + " }\n");
      EXPECT_EQ(renderer->texturesPrepared != 0, !withDictionary) << before << withDictionary;
      EXPECT_EQ(NiSourceTexture::GetUsePrecache(), before);
      delete Named<CMAVOResourceArena>("cars");
    }
  }
}

TEST_F(NIFResources, ACachedArenaPreparesEveryGeometry) {
  // The arena without "cached" is the comparison case: the same file prepares no geometry there.
  Read("class CMAVOResourceArena { name \"plain\" res CMAVOResourceInstanceNIF \"car.nif\" }\n");
  EXPECT_TRUE(renderer->geometry.empty());
  // Removes the loaded car so that the second arena loads the file again.
  delete Car();
  Read("class CMAVOResourceArena { name \"track\" cached 1 res CMAVOResourceInstanceNIF \"car.nif\" }\n");
  NiRefPtr<NiAVObject> scene = Car()->GetScene();
  // Comparing whole vectors fixes both order and number: body, then wheel, as they were added to
  // the root, once each. The texture effect adds nothing.
  EXPECT_EQ(renderer->geometry,
            (std::vector<NiGeometryData*>{NiKindCast<NiGeometry>(scene->FindObjectByName("body"))->GetModelData(),
                                          NiKindCast<NiGeometry>(scene->FindObjectByName("wheel"))->GetModelData()}));
}

TEST_F(NIFResources, AnUnloadDuringTheLoadWaitsForTheNextPoll) {
  u32 during = 0;
  // This runs inside the load. The car has two geometries, so the guard flushes at the first and
  // keeps that reading when the second comes.
  renderer->onPrecacheGeometry = [&] {
    if (during != 0) return;
    Named<CMAVOResourceArena>("track")->Flush();
    during = Car()->GetLoadState();
  };
  Read("class CMAVOResourceArena { name \"track\" cached 1 res CMAVOResourceInstanceNIF \"car.nif\" }\n");
  // 0x108 is 0x100 + 8 and 12 is 4 + 8. The 8 set by the flush outlasts the load, which still runs
  // to its end and adds the 4.
  EXPECT_EQ(during, 0x108u);
  EXPECT_EQ(Car()->GetLoadState(), 12u);
  // The end of the res line put the arena in use again.
  Named<CMAVOResourceArena>("track")->Release();
  // The unload takes place here: the state drops from 12 to 1 and the shared objects are let go.
  manager->Poll();
  EXPECT_EQ(Car()->GetLoadState(), 1u);
  EXPECT_EQ(Car()->GetSharedObjects().GetCount(), 0u);
}

TEST_F(NIFResources, TheFirstDictionaryNameStays) {
  // "car.nif" and "Car.nif" are one resource, as names ignore case. The second line adds a
  // reference from arena "b" but does not replace the dictionary name.
  Read(
      "class CMAVOResourceArena { name \"a\" res CMAVOResourceInstanceNIF \"car.nif\", \"first.nif\" }\n"
      "class CMAVOResourceArena { name \"b\" res CMAVOResourceInstanceNIF \"Car.nif\", \"second.nif\" }\n");
  EXPECT_EQ(Count(CMAVOResourceInstanceNIF::ms_classId), 1u);
  EXPECT_STREQ(Car()->GetDictionaryName().c_str(), "FIRST.NIF");
  EXPECT_TRUE(Named<CMAVOResourceArena>("b")->References(Car()));
}

TEST_F(NIFResources, ADictionaryLoadedAfterTheNIFAppliesItself) {
  Read(
      "class CMAVOResourceArena { res CMAVOResourceInstanceNIF \"car.nif\", \"tex.nif\"\n"
      " res CMAVOResourceInstanceTextureDictionary \"tex.nif\" }\n");
  CMAVOResourceInstanceNIF* car = Car();
  ASSERT_NE(Dictionary(), nullptr);
  EXPECT_EQ(Dictionary()->GetLoadState(), 4u);
  NiRefPtr<NiAVObject> scene = car->GetScene();
  // The scene is checked before any clone is made, so the swap must have come from loading the
  // dictionary.
  ExpectApplied(scene, car);
  ExpectApplied(car->CloneScene(), car);
}

TEST_F(NIFResources, ALoadedDictionaryIsAppliedAtTheFirstClone) {
  Read(
      "class CMAVOResourceArena { res CMAVOResourceInstanceTextureDictionary \"tex.nif\"\n"
      " res CMAVOResourceInstanceNIF \"car.nif\", \"tex.nif\" }\n");
  CMAVOResourceInstanceNIF* car = Car();
  // Loading the car does not swap anything yet, even with the dictionary at hand: SKIN is still
  // the car's own until CloneScene is called.
  NiObject* own = car->GetSharedObjects().Find("SKIN");
  EXPECT_NE(own, Dictionary()->FindTexture("SKIN"));
  NiRefPtr<NiAVObject> clone = car->CloneScene();
  ExpectApplied(clone, car);
  // Applying again changes nothing more.
  ExpectApplied(car->CloneScene(), car);
}

TEST_F(NIFResources, PackEntriesLoadThroughThePoll) {
  std::vector<u8> pack;
  std::string error;
  ASSERT_TRUE(MAVOPakBuild({{"CAR.NIF", CarFile()}, {"TEX.NIF", DictionaryFile()}}, &pack, &error)) << error;
  disc.Write("res.pak", pack);
  // SetUp wrote both as loose files. With those removed, the pack is the one place they can come
  // from.
  std::filesystem::remove(disc.dir() + "/car.nif");
  std::filesystem::remove(disc.dir() + "/tex.nif");
  Read(
      "pak \"res.pak\" { class CMAVOResourceArena { name \"packed\" deferloading\n"
      " res CMAVOResourceInstanceNIF \"car.nif\", \"tex.nif\" res CMAVOResourceInstanceTextureDictionary \"tex.nif\"\n"
      " startloading } }\n");
  CMAVOResourceInstanceNIF* car = Car();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->GetLoadState(), 4u);
  // A null pending file together with state 4 shows that the read was finished and its file let
  // go.
  EXPECT_EQ(car->GetPendingFile(), nullptr);
  EXPECT_EQ(Dictionary()->GetLoadState(), 4u);
  EXPECT_EQ(Dictionary()->GetPendingFile(), nullptr);
  EXPECT_EQ(Named<CMAVOResourceArena>("packed")->IsLoaded(), 1);
  ExpectApplied(car->CloneScene(), car);
}

TEST_F(NIFResources, ADictionaryAppliesToAnyScene) {
  // The car names no dictionary here, so its clone starts with its own textures and the direct
  // call below makes the swap.
  Read(
      "class CMAVOResourceArena { res CMAVOResourceInstanceTextureDictionary \"tex.nif\"\n"
      " res CMAVOResourceInstanceNIF \"car.nif\" }\n");
  NiRefPtr<NiAVObject> scene = Car()->CloneScene();
  // Taken before the call, so the last check can compare the object itself and not just its name.
  NiTexture* other = SlotTexture(scene, NiTexturingProperty::DARK_INDEX);
  Dictionary()->ApplyToScene(scene);
  NiSourceTexture* skin = Dictionary()->FindTexture("SKIN");
  EXPECT_EQ(SlotTexture(scene, NiTexturingProperty::BASE_INDEX), skin);
  EXPECT_EQ(EffectTexture(scene), skin);
  EXPECT_NE(SlotTexture(scene, NiTexturingProperty::DECAL_BASE), skin);
  EXPECT_EQ(SlotTexture(scene, NiTexturingProperty::DARK_INDEX), other);
}

}  // namespace
}  // namespace restest
