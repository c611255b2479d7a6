/*
 * Builds a tree of scene objects from a text description, and saves such a tree as bytes in
 * memory. The parser goes over the text once with a stack of open nodes, the root at the bottom; a
 * new object is attached to the innermost node at once, and 'end' closes that node. 'shading' and
 * 'alpha' are running settings for the boxes that follow, and 'end' does not restore them.
 * Position keys collect on their node and go to the caller's keyNode function when it closes.
 * Boxes share several property objects, so a change to one of those reaches each box that uses it.
 */
#include "tools/gen/ZMSceneGen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "NiMain/NiAlphaProperty.h"
#include "NiMain/NiCamera.h"
#include "NiMain/NiMaterialProperty.h"
#include "NiMain/NiSpotLight.h"
#include "NiMain/NiStream.h"
#include "NiMain/NiTriShape.h"
#include "NiMain/NiTriStrips.h"
#include "NiMain/NiTriStripsData.h"
#include "NiMain/NiVertexColorProperty.h"

namespace {

// A decimal number that fits a float.
bool ParseFloat(const std::string& word, f32* value) {
  char* end = nullptr;
  *value = std::strtof(word.c_str(), &end);
  // A number too large for a float, such as "1e40", becomes infinity and is refused by the finite
  // test.
  return end != word.c_str() && *end == '\0' && std::isfinite(*value);
}

// `count` numbers from words[first]; false when one is not a number.
bool ParseFloats(const std::vector<std::string>& words, std::size_t first, f32* out, std::size_t count) {
  // Does not look at how many words there are: callers must test words.size() first, which is why
  // that test stands first in their conditions.
  for (std::size_t i = 0; i < count; ++i) {
    if (!ParseFloat(words[first + i], &out[i])) return false;
  }
  return true;
}

// Three whole numbers 0-255 from words[first] as a colour of full alpha.
bool ParseColour(const std::vector<std::string>& words, std::size_t first, NiColorRGBA* colour) {
  f32 c[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& word = words[first + i];
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end != '\0' || value < 0 || value > 255) return false;
    // Collected in c first, so *colour changes only when all three numbers are good; 51 becomes
    // 0.2.
    c[i] = f32(value) / 255.0f;
  }
  *colour = NiColorRGBA(c[0], c[1], c[2], 1.0f);
  return true;
}

// The box's data: per face four corners around the outward normal
// (counter-clockwise seen from outside) and two triangles.
NiTriShape* MakeBox(const f32* size, const NiColorRGBA& colour) {
  // Six faces of four corners. The eight corners of the box cannot be shared, because each belongs
  // to three faces with different normals.
  constexpr u16 kVertices = 24;
  constexpr u16 kTriangles = 12;
  NiPoint3* positions = MAVO_NEW_ARRAY(NiPoint3, kVertices);
  NiPoint3* normals = MAVO_NEW_ARRAY(NiPoint3, kVertices);
  NiColorRGBA* colours = MAVO_NEW_ARRAY(NiColorRGBA, kVertices);
  u16* triangles = MAVO_NEW_ARRAY(u16, 3u * kTriangles);
  // One check serves all four arrays. Nothing else holds them yet, so they have to be given back
  // here.
  if (positions == nullptr || normals == nullptr || colours == nullptr || triangles == nullptr) {
    MAVODeleteArray(positions);
    MAVODeleteArray(normals);
    MAVODeleteArray(colours);
    MAVODeleteArray(triangles);
    return nullptr;
  }
  // Sizes are full extents and the box is centred on its own origin; the parser moves it to its
  // place afterwards.
  const f32 half[3] = {size[0] * 0.5f, size[1] * 0.5f, size[2] * 0.5f};
  u16 v = 0;
  u16 t = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // Swapping u and w for the negative side keeps one corner table right for both. On axis 0 the
    // +x face has u = y and w = z, and y x z = +x; the -x face has u = z and w = y, and z x y =
    // -x.
    for (const f32 sign : {1.0f, -1.0f}) {
      // u x w = the normal: the face's corners run counter-clockwise round it.
      const int u = sign > 0.0f ? (axis + 1) % 3 : (axis + 2) % 3;
      const int w = sign > 0.0f ? (axis + 2) % 3 : (axis + 1) % 3;
      constexpr f32 kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
      const u16 first = v;
      for (const auto& corner : kCorners) {
        f32 p[3];
        f32 n[3] = {0.0f, 0.0f, 0.0f};
        p[axis] = sign * half[axis];
        p[u] = corner[0] * half[u];
        p[w] = corner[1] * half[w];
        n[axis] = sign;
        positions[v] = NiPoint3(p[0], p[1], p[2]);
        normals[v] = NiPoint3(n[0], n[1], n[2]);
        colours[v] = colour;
        ++v;
      }
      // Both triangles start at the face's first corner and keep its turning direction: the second
      // face starts at 4 and gives 4 5 6 and 4 6 7.
      for (const u16 corner : {0, 1, 2, 0, 2, 3}) triangles[t++] = u16(first + corner);
    }
  }
  return MAVO_NEW NiTriShape(kVertices, positions, normals, colours, nullptr, kTriangles, triangles);
}

// The box as one strip over its eight corners (corner i at +x when bit 0
// is set, +y bit 1, +z bit 2), no normals: the regions a game reads from a
// room (a smoke box, a sun box), which it usually hides.
NiTriStrips* MakeStripsBox(const f32* size, const NiColorRGBA& colour) {
  constexpr u16 kCorners = 8;
  // The strip goes round the x axis: corners 0 1 2 3 are the -z side, 2 3 6 7 the +y side, 6 7 4 5
  // the +z side and 4 5 0 1 the -y side. Its order depends on the corner numbering used below.
  static constexpr u16 kStrip[] = {0, 1, 2, 3, 6, 7, 4, 5, 0, 1};
  constexpr u16 kLength = u16(sizeof kStrip / sizeof kStrip[0]);
  NiPoint3* positions = MAVO_NEW_ARRAY(NiPoint3, kCorners);
  NiColorRGBA* colours = MAVO_NEW_ARRAY(NiColorRGBA, kCorners);
  u16* lengths = MAVO_NEW_ARRAY(u16, 1);
  u16* indices = MAVO_NEW_ARRAY(u16, kLength);
  if (positions == nullptr || colours == nullptr || lengths == nullptr || indices == nullptr) {
    MAVODeleteArray(positions);
    MAVODeleteArray(colours);
    MAVODeleteArray(lengths);
    MAVODeleteArray(indices);
    return nullptr;
  }
  // The bits of i choose the signs: corner 5 is binary 101, so it lies at +x, -y, +z.
  for (u16 i = 0; i < kCorners; ++i) {
    positions[i] =
        NiPoint3((i & 1) != 0 ? size[0] * 0.5f : size[0] * -0.5f, (i & 2) != 0 ? size[1] * 0.5f : size[1] * -0.5f,
                 (i & 4) != 0 ? size[2] * 0.5f : size[2] * -0.5f);
    colours[i] = colour;
  }
  lengths[0] = kLength;
  for (u16 i = 0; i < kLength; ++i) indices[i] = kStrip[i];
  // A strip of n indices makes n - 2 triangles, here 10 and 8.
  auto* data =
      MAVO_NEW NiTriStripsData(kCorners, positions, nullptr, colours, nullptr, u16(kLength - 2), 1, lengths, indices);
  return data != nullptr ? MAVO_NEW NiTriStrips(data) : nullptr;
}

// Whether a child of `parent` already has the name.
bool HasChildNamed(const NiNode* parent, const std::string& name) {
  // Empty slots and children without a name are passed over, since neither can be compared.
  for (u32 i = 0; i < parent->GetArrayCount(); ++i) {
    const NiAVObject* child = parent->GetAt(i);
    if (child != nullptr && child->GetName() != nullptr && name == child->GetName()) return true;
  }
  return false;
}

}  // namespace

// Directives that change a setting or an open node finish their turn with `continue`. Those that
// make an object fall through to the shared end of the loop, which names it and adds it to its
// parent.
NiRefPtr<NiNode> ZMGenParseScene(const std::string& file, const std::string& text, std::string* error,
                                 ZMGenKeyNode keyNode) {
  NiRefPtr<NiNode> root = MAVO_NEW NiNode;
  NiRefPtr<NiVertexColorProperty> vertexColours = MAVO_NEW NiVertexColorProperty;
  if (root == nullptr || vertexColours == nullptr) {
    *error = file + ": out of memory";
    return nullptr;
  }
  // Shared by the strips and by the opaque boxes of 'shading emissive': the vertex colours count
  // as emitted light, so the boxes show them without any lamp.
  vertexColours->m_eSource = NiVertexColorProperty::SOURCE_EMISSIVE;
  vertexColours->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  // Lit boxes share one property that takes ambient and diffuse from the
  // vertex colours and lets the lights act on them.
  NiRefPtr<NiVertexColorProperty> litColours = MAVO_NEW NiVertexColorProperty;
  if (litColours == nullptr) {
    *error = file + ": out of memory";
    return nullptr;
  }
  litColours->m_eSource = NiVertexColorProperty::SOURCE_AMB_DIFF;
  litColours->m_eLighting = NiVertexColorProperty::LIGHTING_E_A_D;
  // Translucent boxes show their material's emissive colour at its alpha,
  // blended over what lies behind them.
  NiRefPtr<NiVertexColorProperty> materialColours = MAVO_NEW NiVertexColorProperty;
  NiRefPtr<NiAlphaProperty> blend = MAVO_NEW NiAlphaProperty;
  if (materialColours == nullptr || blend == nullptr) {
    *error = file + ": out of memory";
    return nullptr;
  }
  materialColours->m_eSource = NiVertexColorProperty::SOURCE_IGNORE;
  materialColours->m_eLighting = NiVertexColorProperty::LIGHTING_E;
  blend->SetBlending(true);
  blend->SetSourceBlend(NiAlphaProperty::ALPHA_SRCALPHA);
  blend->SetDestinationBlend(NiAlphaProperty::ALPHA_INVSRCALPHA);
  // What a box gets when the text has no 'shading' or 'alpha' before it. Strips ignore both
  // settings.
  bool lit = false;
  f32 alpha = 1.0f;

  // The open nodes, innermost last, with the lines that opened them and
  // their position keys.
  struct OpenNode {
    NiNode* node;
    int line;
    std::vector<ZMGenPositionKey> keys;
  };
  // The root's entry is never popped, so open.back() is valid throughout and a size of 1 means
  // that no 'node' is open.
  std::vector<OpenNode> open = {{root, 0, {}}};
  bool any = false;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // Takes the line as an argument, because some faults belong to the line that opened a node and
  // not to the current one.
  auto fail = [&](int at, const std::string& reason) {
    *error = file + ":" + std::to_string(at) + ": " + reason;
    return nullptr;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream split(line);
    std::vector<std::string> words;
    for (std::string word; split >> word;) words.push_back(word);
    if (words.empty()) continue;
    const std::string& directive = words[0];
    // Read before a 'node' line pushes its own entry; taken later, it would name the new node as
    // its own parent.
    NiNode* parent = open.back().node;
    if (directive == "end") {
      if (words.size() != 1) return fail(number, "'end' takes no values");
      if (open.size() == 1) return fail(number, "'end' without an open 'node'");
      // A reference into the stack, so everything that uses it must come before pop_back.
      const OpenNode& closed = open.back();
      if (!closed.keys.empty()) {
        // Done at 'end', when the node's keys and children are complete. Without a keyNode
        // function, a node with keys is an error.
        if (keyNode == nullptr || !keyNode(closed.node, closed.keys)) {
          return fail(closed.line, "the keys of 'node " + std::string(closed.node->GetName()) + "' cannot be played");
        }
        // The node moves, and what hangs in it with it.
        bool selective = false;
        bool rigid = true;
        closed.node->SetSelectiveUpdateFlags(selective, false, rigid);
      }
      open.pop_back();
      continue;
    }
    if (directive == "key") {
      f32 values[4];
      if (words.size() != 5 || !ParseFloats(words, 1, values, 4) || values[0] < 0.0f) {
        return fail(number, "'key' takes a time T (0 or more) and a place X Y Z");
      }
      if (open.size() == 1) return fail(number, "'key' without an open 'node'");
      // Keys go to the innermost open node, so an outer node can get more of them after an inner
      // one has ended.
      std::vector<ZMGenPositionKey>& keys = open.back().keys;
      // Times must strictly increase: a second key at time 1 is refused. This also rules out a
      // zero interval between keys.
      if (!keys.empty() && values[0] <= keys.back().time)
        return fail(number, "a key's time must follow the last one's");
      keys.push_back({values[0], NiPoint3(values[1], values[2], values[3])});
      continue;
    }
    if (directive == "shading") {
      if (words.size() != 2 || (words[1] != "lit" && words[1] != "emissive")) {
        return fail(number, "'shading' takes 'lit' or 'emissive'");
      }
      lit = words[1] == "lit";
      continue;
    }
    if (directive == "alpha") {
      // ParseFloat writes straight into the running setting; a refused value does no harm there,
      // as it ends the parse.
      if (words.size() != 2 || !ParseFloat(words[1], &alpha) || !(alpha > 0.0f && alpha <= 1.0f)) {
        return fail(number, "'alpha' takes a number above 0, at most 1");
      }
      continue;
    }
    if (directive == "aim") {
      f32 d[3];
      if (words.size() != 4 || !ParseFloats(words, 1, d, 3)) return fail(number, "'aim' takes a direction DX DY DZ");
      if (open.size() == 1) return fail(number, "'aim' without an open 'node'");
      const NiPoint3 along = NiPoint3(d[0], d[1], d[2]);
      // Level and at right angles to the direction. It shrinks to zero as the direction nears the
      // vertical, where no such vector is defined.
      NiPoint3 right = along.Cross(NiPoint3(0.0f, 0.0f, 1.0f));
      // The limit grows with the direction's length, so only the angle counts and not the scale.
      // Zero length needs its own test, since 0 < 0 is false.
      if (along.Length() == 0.0f || right.Length() < 1e-6f * along.Length()) {
        return fail(number, "'aim' needs a direction that is not vertical");
      }
      const NiPoint3 x = along * (1.0f / along.Length());
      right = right * (1.0f / right.Length());
      NiMatrix3 rotation;
      // The node's x axis follows the direction, y points as far up as it can and z is the level
      // one. 'aim' 2 0 0 gives x = (1, 0, 0), y = (0, 0, 1) and z = (0, -1, 0).
      rotation.SetColumns(x, right.Cross(x), right);
      open.back().node->SetRotate(rotation);
      continue;
    }
    if (directive != "node" && directive != "box" && directive != "strips" && directive != "spot" &&
        directive != "camera") {
      return fail(number, "unknown directive '" + directive + "'");
    }
    if (words.size() < 2) return fail(number, "'" + directive + "' needs a name");
    const std::string& name = words[1];
    // Names must differ only among the children of one parent; the same name may be used again
    // under another node.
    if (HasChildNamed(parent, name)) {
      return fail(number, "a second '" + name + "' under " +
                              (parent == root ? std::string("the root") : "'" + std::string(parent->GetName()) + "'"));
    }
    NiRefPtr<NiAVObject> object;
    if (directive == "node") {
      f32 at[3] = {0.0f, 0.0f, 0.0f};
      // The size test lets a node be called "hidden" itself. The flag is left out of the count:
      // "node a 1 2 3 hidden" has 6 - 3 = 3 values.
      const bool hidden = words.size() > 2 && words.back() == "hidden";
      const std::size_t values = words.size() - (hidden ? 3 : 2);
      if ((values != 0 && values != 3) || !ParseFloats(words, 2, at, values)) {
        return fail(number, "'node' takes a name and either no position or the numbers X Y Z");
      }
      auto* node = MAVO_NEW NiNode;
      if (node == nullptr) return fail(number, "out of memory");
      node->SetTranslate(NiPoint3(at[0], at[1], at[2]));
      node->SetAppCulled(hidden);
      object = node;
      // The stack holds a plain pointer. `object` keeps the node alive until it is added to its
      // parent at the end of this turn.
      open.push_back({node, number, {}});
    } else if (directive == "camera") {
      // A camera has no place or direction of its own here; both come from the nodes around it, by
      // their position and 'aim'.
      if (words.size() != 2) return fail(number, "'camera' takes a name");
      auto* camera = MAVO_NEW NiCamera;
      if (camera == nullptr) return fail(number, "out of memory");
      object = camera;
    } else if (directive == "spot") {
      f32 at[3];
      NiColorRGBA colour;
      f32 angle = 0.0f;
      if (words.size() != 9 || !ParseFloats(words, 2, at, 3) || !ParseColour(words, 5, &colour) ||
          !ParseFloat(words[8], &angle) || !(angle > 0.0f && angle <= 90.0f)) {
        return fail(number, "'spot' takes a name, a place X Y Z, a colour R G B and an angle above 0, at most 90");
      }
      auto* spot = MAVO_NEW NiSpotLight;
      if (spot == nullptr) return fail(number, "out of memory");
      spot->SetTranslate(NiPoint3(at[0], at[1], at[2]));
      // Down: the light's x axis along -z.
      NiMatrix3 down;
      // The other two columns complete a right-handed set: -z x y = +x.
      down.SetColumns(NiPoint3(0.0f, 0.0f, -1.0f), NiPoint3(0.0f, 1.0f, 0.0f), NiPoint3(1.0f, 0.0f, 0.0f));
      spot->SetRotate(down);
      spot->SetDiffuseColor(NiColor(colour.r, colour.g, colour.b));
      spot->SetAmbientColor(NiColor(0.0f, 0.0f, 0.0f));
      spot->SetConstantAttenuation(1.0f);
      spot->SetLinearAttenuation(0.0f);
      spot->SetSpotAngle(angle);
      object = spot;
    } else {
      // The directive, the name and three groups of three numbers make 11 words; the fixed indices
      // below depend on this.
      if (words.size() != 11) {
        return fail(number, "'" + directive + "' takes a name, sizes W D H, a centre X Y Z and a colour R G B");
      }
      f32 size[3];
      f32 at[3];
      NiColorRGBA colour;
      if (!ParseFloats(words, 2, size, 3)) return fail(number, "a box's sizes must be numbers");
      if (size[0] <= 0.0f || size[1] <= 0.0f || size[2] <= 0.0f) return fail(number, "a box's sizes must be above 0");
      if (!ParseFloats(words, 5, at, 3)) return fail(number, "a box's centre must be numbers");
      if (!ParseColour(words, 8, &colour)) return fail(number, "a box's colour must be whole numbers 0-255");
      NiRefPtr<NiGeometry> geometry;
      if (directive == "strips") {
        geometry = MakeStripsBox(size, colour);
        if (geometry == nullptr) return fail(number, "out of memory");
        geometry->GetPropertyList().AddHead(vertexColours);
      } else {
        geometry = MakeBox(size, colour);
        if (geometry == nullptr) return fail(number, "out of memory");
        const NiColor c(colour.r, colour.g, colour.b);
        // Made anew for each box, unlike the shared properties, because it carries that box's
        // colour and alpha.
        if (alpha < 1.0f || lit) {
          auto* material = MAVO_NEW NiMaterialProperty;
          if (material == nullptr) return fail(number, "out of memory");
          // The material holds the colour too, for whatever ignores vertex
          // colours; a translucent box shows it, at its alpha.
          material->SetAmbient(c);
          material->SetDiffuse(c);
          if (alpha < 1.0f) {
            material->SetEmissive(c);
            material->SetAlpha(alpha);
          }
          geometry->GetPropertyList().AddHead(NiRefPtr<NiProperty>(material));
        }
        // Translucency goes before shading: with 'shading lit' and 'alpha' 0.5, a box still takes
        // the emissive material colours and not litColours.
        if (alpha < 1.0f) {
          geometry->GetPropertyList().AddHead(blend);
          geometry->GetPropertyList().AddHead(materialColours);
        } else {
          geometry->GetPropertyList().AddHead(lit ? litColours : vertexColours);
        }
      }
      // The corners were built round the origin, so this puts the box's centre at X Y Z, measured
      // from the parent node.
      geometry->SetTranslate(NiPoint3(at[0], at[1], at[2]));
      object = static_cast<NiGeometry*>(geometry);
    }
    object->SetName(name.c_str());
    parent->AddChild(object);
    any = true;
  }
  // Names the innermost node still open, at the line where it began, since the end of the text
  // would not show which 'end' is absent.
  if (open.size() > 1) {
    return fail(open.back().line, "'node " + std::string(open.back().node->GetName()) + "' has no 'end'");
  }
  if (!any) return fail(std::max(number, 1), "no 'node' or 'box'");
  return root;
}

// An empty result means that saving failed.
std::vector<uint8_t> ZMGenSceneNif(NiNode* root) {
  NiStream stream;
  stream.AddTopObject(root);
  u8* buffer = nullptr;
  u32 size = 0;
  const bool saved = stream.SaveMemory(buffer, size);
  std::vector<uint8_t> bytes;
  // Copied out, because the buffer that SaveMemory hands over is freed below, whether or not the
  // save succeeded.
  if (saved && buffer != nullptr) bytes.assign(buffer, buffer + size);
  MAVOFree(buffer);
  return bytes;
}
