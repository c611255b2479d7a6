/*
 * Brackets the render stage of a frame and turns four display keywords into calls on the display
 * interface or the image converter. RegisterWords fills the method table that InitScript hands to
 * the class registration. The keyword handlers act on the shared display interface, not on the
 * context object being read. The two stage methods form a pair around the objects below: the wait
 * has to come before their rendering and the end of the frame after it.
 */
#include "engine/Game/mavocontextgame.h"

#include <iterator>

#include "NiMain/NiDevImageConverter.h"
#include "engine/NDL/MAVONDLInterface.h"
#include "engine/System/MAVOCacheKelScriptCreator.h"
#include "engine/System/MAVOScriptWords.h"
#include "engine/System/mavokelregistrationmanager.h"

namespace {}  // namespace

MAVO_DEFINE_CREATE(CMAVOContextGame)

namespace {

// The keywords, in table order.
constexpr MAVOScriptKeyword kContextGameKeywords[] = {
    {"renderer", CMAVOContextGame::ScriptRenderer},
    {"imageconvertor", CMAVOContextGame::ScriptImageConvertor},
    {"alphasorter", CMAVOContextGame::ScriptAlphaSorter},
    {"texturesorter", CMAVOContextGame::ScriptTextureSorter},
};
// One entry longer than the keyword list, and zeroed until RegisterWords fills it.
MAVOKelScriptMethod s_contextGameMethods[std::size(kContextGameKeywords) + 1] = {};

}  // namespace

void CMAVOContextGame::InitScript(CMAVOKelRegistration* registration) {
  MAVOKelScriptInitClass(registration, CAMAVOKelContext::ms_classId, s_contextGameMethods);
}

// The zero-valued words only spell out a default: "sys_ntsc | sys_windowed | r_zbuffer_24" gives 1
// + 2 + 32 = 35, and adding "r_no_stencil" leaves it at 35.
void CMAVOContextGame::RegisterWords() {
  // Display-mode bits, combined with | in the flags of "renderer".
  static const MAVOScriptConstant kConstants[] = {
      {"sys_pal", 0},       {"sys_ntsc", 1},      {"sys_fullscreen", 0}, {"sys_windowed", 2},  {"sys_interlace", 4},
      {"r_no_stencil", 0},  {"r_stencil", 8},     {"r_no_zbuffer", 0},   {"r_zbuffer_16", 16}, {"r_zbuffer_24", 32},
      {"r_zbuffer_32", 64}, {"r_buffer_16", 128}, {"r_buffer_24", 256},  {"r_buffer_32", 512},
  };
  MAVORegisterScriptWords(s_contextGameMethods, kContextGameKeywords, kConstants);
}

CMAVOContextGame::CMAVOContextGame(CMAVOKelChildList* parent, CMAVOKelRegistration* registration)
    : CAMAVOKelContext(parent, registration) {}

CMAVOContextGame::~CMAVOContextGame() = default;

int CMAVOContextGame::PreStage2(u32) {
  CMAVONDLInterface::Get()->WaitForRenderer();
  return MAVO_STAGE_CONTINUE;
}

int CMAVOContextGame::PostStage2(u32) {
  CMAVONDLInterface::Get()->EndFrame();
  return MAVO_STAGE_CONTINUE;
}

// Reads width, height and flags in that order, separated by commas. The values are signed in the
// script and cast to unsigned, so a width of -1 would arrive as 4294967295.
int CMAVOContextGame::ScriptRenderer(CMAVOCacheKelScriptCreator* reader, const MAVOKelScriptMethod*) {
  const s32 width = reader->ReadInt();
  reader->ReadComma();
  const s32 height = reader->ReadInt();
  reader->ReadComma();
  const s32 flags = reader->ReadInt();
  CMAVONDLInterface::Get()->SetDisplayMode(static_cast<u32>(width), static_cast<u32>(height), static_cast<u32>(flags));
  return 1;
}

int CMAVOContextGame::ScriptImageConvertor(CMAVOCacheKelScriptCreator*, const MAVOKelScriptMethod*) {
  NiImageConverter::SetDefault(MAVO_NEW NiDevImageConverter);
  return 1;
}

int CMAVOContextGame::ScriptAlphaSorter(CMAVOCacheKelScriptCreator*, const MAVOKelScriptMethod*) {
  CMAVONDLInterface::Get()->CreateAlphaSorter();
  return 1;
}

int CMAVOContextGame::ScriptTextureSorter(CMAVOCacheKelScriptCreator*, const MAVOKelScriptMethod*) {
  CMAVONDLInterface::Get()->CreateTextureSorter();
  return 1;
}
