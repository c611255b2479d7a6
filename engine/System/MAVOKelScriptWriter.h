// The KEC script writer: writes a subtree of objects back as KEC text that
// the reader turns into objects of the same classes with the same keys.
//
// Mode 0 writes a class block per object:
//
//   (empty line)
//   <depth tabs>class <ClassName>{
//   <depth+1 tabs><key> <value>, <value>
//   ...children's blocks one level deeper...
//   <depth tabs>}
//
// Mode 1 writes the keys only, one per line, unindented, in tree order (to
// be read back into an existing, re-opened object). Each object writes its
// own keys through CMAVOKelScript::WriteScript. Floats are written "%.4f",
// or "%.1f" when that would show a whole number ("1.0" for 0.99999994 as
// for 1.0, "0.0" for a zero of either sign), so that a text read back and
// written again is the same text; always with a decimal point whatever the
// program's locale. Integers in decimal. A double quote inside a written
// string becomes a single quote: the reader has no escapes, and the text
// must read back as one string.
//
// A writer stops at its first failure: memory output that cannot grow, or
// an object asked to be written inside itself (its own write reaching it
// again, which would never end). It then writes nothing more, GetText
// answers null and GetFailure says why; the writer prints nothing itself,
// so its caller names what could not be written in one line.
#pragma once

#include "NiSystem/Console/NiMemStream.h"
#include "engine/Mem/MAVONew.h"
#include "engine/System/MAVOString.h"
#include "platform/os/types.h"

class CMAVOKel;
class NiFile;

class CMAVOKelScriptWriter {
 public:
  MAVO_ALLOC_OPERATORS

  enum : u32 { kModeBlocks = 0, kModeKeys = 1 };
  enum : u32 { kOutputFile = 1, kOutputMemory = 2 };
  static constexpr u32 kLineBufferSize = 128;

  // Writes the whole subtree of root at once: into the named file (output
  // kind 1) or into memory (any other kind; the name may be null).
  CMAVOKelScriptWriter(const char* fileName, CMAVOKel* root, u32 mode, u32 outputKind);
  virtual ~CMAVOKelScriptWriter();

  CMAVOKelScriptWriter(const CMAVOKelScriptWriter&) = delete;
  CMAVOKelScriptWriter& operator=(const CMAVOKelScriptWriter&) = delete;

  // Memory output: the text, zero-terminated; the caller owns it and frees
  // it with MAVOFree. Null when the writer failed.
  char* GetText();
  bool HasFailed() const { return m_failure[0] != '\0'; }
  // Why the writer stopped ("" while it has not).
  const char* GetFailure() const { return m_failure; }

  void WriteKey(const char* key);
  void WriteInt(s32 value);
  void WriteFloat(f32 value);
  // A whole value as WriteFloat does; any other with as many decimals as it
  // needs to read back as the same float (plain digits, no exponent).
  void WriteFloatAllDigits(f32 value);
  void WriteString(const char* text);
  void WriteStringObject(const CMAVOString& text);
  void WriteSeparator();
  void NewLine();
  void WriteObject(CMAVOKel* object);

  bool IsFileOpen() const { return m_fileOpen != 0; }
  u32 GetMode() const { return m_mode; }
  u32 GetDepth() const { return m_depth; }

 private:
  // Formats one piece into the line buffer and writes it; a piece longer
  // than the buffer is formatted into a block of its own size.
  void Put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Flush(const char* text, u32 length);
  // Stops the writer; the first reason is kept.
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The objects whose writes are under way, innermost first: one stack
  // record per WriteObject call.
  struct Writing {
    CMAVOKel* object;
    const Writing* outer;
  };

  // The root and file name are kept in the record; nothing reads them.
  [[maybe_unused]] CMAVOKel* m_root;
  NiFile* m_file = nullptr;
  [[maybe_unused]] const char* m_fileName;
  u32 m_fileOpen = 0;
  u32 m_valueWritten = 0;
  u32 m_depth = 0;
  u32 m_mode;
  u32 m_outputKind;
  NiMemStream m_memory;
  char m_line[kLineBufferSize];
  const Writing* m_writing = nullptr;
  char m_failure[160] = {};
};
