// zmtool gen img|font|card|nif: the project's own images, fonts, card files
// and models (the generators in tools/gen; the image and font ones shared
// with the start-up's built-in data).
//
//   zmtool gen img SPEC OUT.tga           a 32-bit TGA (type 2)
//   zmtool gen img --record SPEC OUT      the 16-bit image records, big-endian
//   zmtool gen font SPEC OUT.fnt          the font file and its glyph page,
//                                         OUT.tga beside it
//   zmtool gen card DIR                   opening.bnr, banner.tpl, icon.tpl
//   zmtool gen nif SPEC OUT               a model file: boxes under named
//                                         nodes, cameras and keyed nodes
//                                         (tools/gen/ZMSceneGen.h)
//
// The same spec always gives the same bytes. A bad spec stops with its file,
// line and reason (exit 1).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NiAnimation/NiAnimationRegistration.h"
#include "NiAnimation/NiKeyframeController.h"
#include "NiMain/NiAnimationKey.h"
#include "tools/gen/ZMGenCard.h"
#include "tools/gen/ZMGenFont.h"
#include "tools/gen/ZMGenImage.h"
#include "tools/gen/ZMSceneGen.h"
#include "tools/zmtool.h"

namespace {

constexpr char kUsage[] =
    "usage: zmtool gen img [--record] SPEC OUT | zmtool gen font SPEC OUT.fnt | zmtool gen card DIR | zmtool gen nif "
    "SPEC OUT\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return kZmToolUsage;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  return ZmToolWriteFile("gen", path, bytes.data(), bytes.size());
}

int GenImg(int argc, char** argv) {
  bool record = false;
  std::vector<const char*> operands;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--record") == 0) {
      record = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();
    } else {
      operands.push_back(argv[i]);
    }
  }
  if (operands.size() != 2) return Usage();
  std::string text, error;
  if (!ZMGenReadText(operands[0], &text, &error)) {
    std::fprintf(stderr, "zmtool gen: %s\n", error.c_str());
    return kZmToolFailed;
  }
  ZMGenImage image;
  if (!ZMGenParseImage(operands[0], text, &image, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kZmToolFailed;
  }
  std::vector<uint8_t> bytes;
  if (record) {
    for (uint16_t pixel : ZMGenRecord(image)) bytes.insert(bytes.end(), {uint8_t(pixel >> 8), uint8_t(pixel)});
  } else {
    bytes = ZMGenTga(image);
  }
  return Write(operands[1], bytes) ? 0 : kZmToolFailed;
}

int GenFont(int argc, char** argv) {
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return Usage();
  const std::filesystem::path out(argv[2]);
  if (out.extension() != ".fnt") {
    std::fprintf(stderr, "zmtool gen: the font file '%s' must end in .fnt\n", argv[2]);
    return kZmToolUsage;
  }
  ZMGenImage page;
  std::vector<uint8_t> file;
  std::string error;
  if (!ZMGenLoadFont(argv[1], &page, &file, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kZmToolFailed;
  }
  std::filesystem::path pagePath = out;
  pagePath.replace_extension(".tga");
  return Write(out.string(), file) && Write(pagePath.string(), ZMGenTga(page)) ? 0 : kZmToolFailed;
}

int GenCard(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') return Usage();
  const std::filesystem::path dir(argv[1]);
  if (!ZmToolMakeFolder("gen", argv[1])) return kZmToolFailed;
  const ZMGenImage banner = ZMGenBannerPicture();
  return Write((dir / "opening.bnr").string(), ZMGenBannerFile(banner)) &&
                 Write((dir / "banner.tpl").string(), ZMGenTexturePalette(banner)) &&
                 Write((dir / "icon.tpl").string(), ZMGenTexturePalette(ZMGenIconPicture()))
             ? 0
             : kZmToolFailed;
}

// A keyed node of a model: a keyframe controller of linear position keys
// over the keys' times, held at both ends.
bool KeyNode(NiNode* node, const std::vector<ZMGenPositionKey>& keys) {
  if (keys.empty()) return false;
  NiRegisterAnimationClasses();
  NiRefPtr<NiKeyframeController> controller = MAVO_NEW NiKeyframeController;
  NiAnimationKey* array = NiLinPosKey::CreateArray(u32(keys.size()));
  if (controller == nullptr || array == nullptr) return false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto* key = static_cast<NiLinPosKey*>(NiAnimationKey::GetKeyAt(array, u32(i)));
    key->m_fTime = keys[i].time;
    key->m_kPos = keys[i].position;
  }
  controller->SetPositionKeys(array, u32(keys.size()), NiAnimationKey::KEY_LINEAR, true);
  controller->SetCycleType(NiTimeController::CLAMP);
  controller->SetTarget(node);
  node->SetTranslate(keys.front().position);
  return true;
}

int GenNif(int argc, char** argv) {
  if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return Usage();
  std::string text, error;
  if (!ZMGenReadText(argv[1], &text, &error)) {
    std::fprintf(stderr, "zmtool gen: %s\n", error.c_str());
    return kZmToolFailed;
  }
  const NiRefPtr<NiNode> root = ZMGenParseScene(argv[1], text, &error, KeyNode);
  if (root == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kZmToolFailed;
  }
  const std::vector<uint8_t> bytes = ZMGenSceneNif(root);
  if (bytes.empty()) {
    std::fprintf(stderr, "zmtool gen: the model of '%s' cannot be written\n", argv[1]);
    return kZmToolFailed;
  }
  return Write(argv[2], bytes) ? 0 : kZmToolFailed;
}

}  // namespace

// Answers -1 when argv[1] names none of these generators.
int ZmToolGenData(int argc, char** argv) {
  if (argc < 2) return -1;
  if (std::strcmp(argv[1], "img") == 0) return GenImg(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "font") == 0) return GenFont(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "card") == 0) return GenCard(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "nif") == 0) return GenNif(argc - 1, argv + 1);
  return -1;
}
