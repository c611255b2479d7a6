// What the car effects share: the effect quad (a textured four-corner
// shape with its texturing property), the material, alpha and z-buffer
// properties of an effect node, the effect holder (the world object that
// carries an effect node into the scene) and the first-frame attach, and
// the car an effect belongs to.
//
// An effect plug-in's parent must be a car: under anything else (a script
// slip, a showroom object) the plug-in removes itself on its first frame.
// The holder of the shadow and the sparks is the plug-in's first child,
// and only when that child is a world object.
#pragma once

#include "NiMain/NiAVObject.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiNode.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRefPtr.h"

class CMAVOCacheKelScriptCreator;
class CMAVOKel;
class CMAVOKelGame;
class CMAVOString;
class CZMCar;
class CZMPluginCarPCont;
class NiMaterialProperty;
class NiTexture;
class NiTriShape;
class NiZBufferProperty;

// The texture resource of the name, or null when it cannot be loaded (the
// name is then said once on the debug console).
NiTexture* ZMLoadEffectTexture(const char* textureName);

// The effect shape: four corners (vertex order), no normals or colours,
// texture coordinates flat or upright as below, triangles (0,1,2) and
// (0,2,3); no properties.
NiTriShape* ZMMakeEffectShape(const NiPoint3 corners[4], bool upright);
// The effect quad: four corners (vertex order), no normals or colours,
// texture coordinates flat ((0,0) (1,0) (1,1) (0,1)) or upright ((0,1)
// (1,1) (1,0) (0,0)), triangles (0,1,2) and (0,2,3); a texturing property
// (modulate, trilinear base map with the texture; a base map without
// texture when it cannot be loaded) on the shape.
NiTriShape* ZMMakeEffectQuad(const NiPoint3 corners[4], bool upright, const char* textureName);

// Puts a material (the colour as ambient, diffuse and emissive, then the
// alpha) and an alpha property (blending from the source alpha to the
// destination function, the alpha test with the comparison against 0, or
// the test off for TEST_ALWAYS) on the node.
void ZMAddEffectProperties(NiAVObject* node, const NiColor& colour, f32 alpha, u32 destination, u32 testFunction);
// A z-buffer property: test on, write off, less or equal.
NiZBufferProperty* ZMMakeEffectZBuffer();
// The node's material property, or null.
NiMaterialProperty* ZMEffectMaterial(NiAVObject* node);

// The node of the game world whose id is 1, or null.
NiNode* ZMWorldNode();
// The selective-update set-up of an effect node: its subtree marked, with
// the transforms-change and rigid flags set and the property-controllers
// flag cleared.
void ZMMarkEffectSelective(NiAVObject* node);

// Whether the world holds an effects update object: effect nodes are then
// updated selectively and each player's view gets its own signs.
bool ZMEffectsUpdateExists();

// The plug-in's parent when it is a car, else null.
CZMCar* ZMEffectCar(CMAVOKel* plugin);
// The plug-in's first child when it is a world object, else null.
CMAVOKelGame* ZMEffectHolder(CMAVOKel* plugin);

// The first-frame attach of an effect node through its holder. The
// holder's node becomes the node (stamped with the frame). With an effects
// update object in the world the node is flagged for selective updates,
// named, updated at time 1.0 with its states propagated and moved under
// the world's dynamic root (moved right after the flagging when
// dynamicFirst); without one it is hung under the world's node, unnamed.
// Answers false when neither could be done (no world with id 1): nothing
// is attached and the caller tries again next frame.
bool ZMAttachEffectNode(CMAVOKelGame* holder, NiAVObject* node, const char* name, bool dynamicFirst);

// Shows or hides an effect node by its app-culled flag; with selective,
// the selective-update flag follows (set while shown).
void ZMShowEffectNode(NiAVObject* node, bool shown, bool selective);
// Puts the holder's node at the point and stamps the holder.
void ZMFollowPoint(CMAVOKelGame* holder, const NiPoint3& point);
// Takes the node out of its parent node.
void ZMDetachEffectNode(NiAVObject* node);

// The car's human driver: its first child of exactly the player
// controller's class, or null.
CZMPluginCarPCont* ZMEffectDriver(CZMCar* car);
// Whether the game's warnings option is on (it is without a game status).
bool ZMWarningsOn();

// The views an effect is hidden in, by the name the car's driver script
// gives its controller ("Player 1" to "Player 4"): the signs shown only to
// the driver (hidden in the three other players' views) and the
// identification shown to everyone else (hidden in the driver's own view).
// Any other name, or no driver: the signs everywhere (0), the
// identification hidden in player 4's view (16).
struct ZMPlayerViewMasks {
  u32 own;
  u32 others;
};
ZMPlayerViewMasks ZMPlayerViewMasksOf(CZMCar* car);
// The player number (1 to 4) a driver name gives, or 0.
u32 ZMPlayerNumberOf(const char* driverName);

// A new effect holder under the plug-in with its cull plug-in.
CMAVOKelGame* ZMMakeCulledHolder(CMAVOKel* plugin);
// Writes the view mask into the holder's cull plug-in (its first child,
// and only when that is one).
void ZMSetHolderViewMask(CMAVOKelGame* holder, u32 mask);

// Reads count texture names separated by commas for a build keyword.
// A missing name or comma is reported by the reader and answers false
// (the token that is not one stays for the reader).
bool ZMReadEffectNames(CMAVOCacheKelScriptCreator* reader, CMAVOString* names, u32 count);
