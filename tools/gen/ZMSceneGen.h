// Model files built from a small text description: a tree of named nodes
// holding coloured boxes, written with the engine's own stream. The sample
// disc's car and motor models are made with it.
//
// A description has one directive a line; '#' starts a comment. Names are
// one word; two children of one node may not share a name. Lengths and
// positions are decimal numbers in model units; colours are three whole
// numbers 0-255 (red, green, blue).
//   node NAME [X Y Z] [hidden]     opens a node, translated by X Y Z (default
//                                  0 0 0), under the node open at the time;
//                                  a hidden node is app-culled (not drawn,
//                                  still found by name)
//   end                            closes the newest open node
//   box NAME W D H X Y Z R G B     a box W along x, D along y and H along z,
//                                  centred at X Y Z, under the open node
//   strips NAME W D H X Y Z R G B  the same box as one triangle strip (the
//                                  regions a game reads from a room)
//   shading lit|emissive           how the boxes after it are shaded
//                                  (emissive until the first such line)
//   spot NAME X Y Z R G B ANGLE    a spot light at X Y Z under the open node,
//                                  shining straight down (-z) in colour
//                                  R G B with a cone of ANGLE degrees
//                                  (above 0, at most 90), unattenuated
//   aim DX DY DZ                   turns the newest open node so that its
//                                  local x axis points along DX DY DZ and
//                                  its local y axis leans to +z (the way a
//                                  camera hung in it looks, with its up);
//                                  the direction may not be vertical
//   alpha A                        the boxes after it are translucent at
//                                  alpha A (above 0, at most 1; 1 until the
//                                  first such line, and 1 makes them opaque
//                                  again)
//   camera NAME                    a camera under the open node, looking
//                                  along the node's local x axis with its up
//                                  along the local y axis (see 'aim')
//   key T X Y Z                    a position key of the newest open node:
//                                  at T seconds it stands at X Y Z in its
//                                  parent, moved in a straight line from the
//                                  key before (times must rise; the node
//                                  holds the first key's place until then
//                                  and the last key's place after)
// Every node must be closed. The file's one top object is an unnamed root
// node holding the outermost nodes and boxes in the order given.
//
// A translucent box shows its colour as its material's emissive colour
// (lighting and vertex colours off) at the material's alpha, blended from
// the source alpha over the inverse source alpha, whatever the shading.
// A strips box has the eight corners, no normals, one strip of eight
// triangles and the emissive vertex colours.
//
// A box is a triangle shape of 24 vertices (four a face, each with the face's
// outward normal and the box's colour) and 12 triangles wound counter-clockwise
// seen from outside, translated to its centre. An emissive box carries one
// shared vertex-colour property that makes the vertex colours the emissive
// material with lighting off, so it shows its colour whatever the lights
// are. A lit box carries a material whose ambient and diffuse are its colour
// and a shared vertex-colour property that takes ambient and diffuse from the
// vertex colours with lighting on, so the lights shade it by its normals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "NiMain/NiNode.h"
#include "NiMain/NiPoint3.h"

// One position key of a keyed node.
struct ZMGenPositionKey {
  f32 time;
  NiPoint3 position;
};
// Gives `node` a controller that plays its position keys (at least one,
// times rising) in straight lines; false when it cannot. The keyframe
// classes live in the animation library, which the caller links.
using ZMGenKeyNode = bool (*)(NiNode* node, const std::vector<ZMGenPositionKey>& keys);

// Parses the description `text` read from `file` and builds its root node;
// `keyNode` animates the nodes that have keys (a description with keys
// needs one). A keyed node and what hangs in it get the selective-update
// flags of a moving subtree, so that an update of the node alone moves its
// children too. On a bad one answers null with "FILE:LINE: reason" in
// *error.
NiRefPtr<NiNode> ZMGenParseScene(const std::string& file, const std::string& text, std::string* error,
                                 ZMGenKeyNode keyNode = nullptr);

// The root written with the engine's stream as a model file (the root its
// one top object). The same tree always gives the same bytes; empty when
// the stream cannot write it.
std::vector<uint8_t> ZMGenSceneNif(NiNode* root);
