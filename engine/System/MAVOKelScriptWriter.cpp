#include "engine/System/MAVOKelScriptWriter.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "NiSystem/Console/nifile.h"
#include "engine/System/mavokel.h"
#include "engine/System/mavokelscript.h"

CMAVOKelScriptWriter::CMAVOKelScriptWriter(const char* fileName, CMAVOKel* root, u32 mode, u32 outputKind)
    : m_root(root), m_fileName(fileName), m_mode(mode), m_outputKind(outputKind) {
  m_line[0] = '\0';
  if (outputKind == kOutputFile && fileName != nullptr) {
    m_file = MAVO_NEW NiFile(fileName, 1, NiFile::kDefaultBufferSize);
    m_fileOpen = m_file != nullptr && m_file->IsGood() ? 1 : 0;
  }
  if (root != nullptr) WriteObject(root);
}

CMAVOKelScriptWriter::~CMAVOKelScriptWriter() { delete m_file; }

char* CMAVOKelScriptWriter::GetText() {
  const char zero = '\0';
  if (!HasFailed() && m_memory.Write(&zero, 1) != 1) Fail("out of memory after %u bytes of text", m_memory.GetSize());
  if (HasFailed()) return nullptr;
  return reinterpret_cast<char*>(m_memory.DetachBuffer());
}

void CMAVOKelScriptWriter::Fail(const char* format, ...) {
  if (HasFailed()) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_failure, sizeof m_failure, format, args);
  va_end(args);
  if (m_failure[0] == '\0') std::snprintf(m_failure, sizeof m_failure, "write failed");
}

void CMAVOKelScriptWriter::Flush(const char* text, u32 length) {
  if (HasFailed()) return;
  if (m_outputKind == kOutputFile) {
    // The console's file layer writes nothing.
    if (m_file != nullptr) m_file->Write(text, length);
  } else if (m_memory.Write(text, length) != length) {
    Fail("out of memory after %u bytes of text", m_memory.GetSize());
  }
}

void CMAVOKelScriptWriter::Put(const char* format, ...) {
  if (HasFailed()) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(m_line, sizeof m_line, format, args);
  va_end(args);
  if (length >= 0 && static_cast<u32>(length) < sizeof m_line) {
    Flush(m_line, static_cast<u32>(length));
  } else if (length > 0) {
    char* piece = static_cast<char*>(MAVOAlloc(static_cast<u32>(length) + 1, __LINE__, __FILE__));
    if (piece != nullptr) {
      std::vsnprintf(piece, static_cast<u32>(length) + 1, format, again);
      Flush(piece, static_cast<u32>(length));
      MAVOFree(piece);
    } else {
      Fail("out of memory for a piece of %d bytes", length);
    }
  }
  va_end(again);
}

void CMAVOKelScriptWriter::NewLine() {
  Put("\n");
  for (u32 i = 0; i < m_depth; ++i) Put("\t");
}

void CMAVOKelScriptWriter::WriteKey(const char* key) {
  NewLine();
  Put("%s ", key != nullptr ? key : "");
  m_valueWritten = 0;
}

void CMAVOKelScriptWriter::WriteSeparator() {
  if (m_valueWritten != 0) Put(", ");
}

void CMAVOKelScriptWriter::WriteInt(s32 value) {
  WriteSeparator();
  Put("%d", value);
  m_valueWritten = 1;
}

// Floats are formatted without the C library's locale: a script written
// under any locale reads back the same. Four decimals, cut to one where
// they are all zeros: the text a value within 5e-5 of a whole number
// writes reads back as that whole number, which must write the same text.
// A zero has no sign: the reader reads "-0.0" as 0 - 0.0.
void CMAVOKelScriptWriter::WriteFloat(f32 value) {
  WriteSeparator();
  char text[64];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 4);
  u32 length = static_cast<u32>(end.ptr - text);
  const char* start = text;
  if (length > 5 && std::memcmp(end.ptr - 5, ".0000", 5) == 0) {
    length -= 3;
    if (length == 4 && std::memcmp(text, "-0.0", 4) == 0) {
      ++start;
      --length;
    }
  }
  Flush(start, length);
  m_valueWritten = 1;
}

void CMAVOKelScriptWriter::WriteFloatAllDigits(f32 value) {
  const double v = value;
  if (v == std::trunc(v) || !std::isfinite(v)) {
    WriteFloat(value);
    return;
  }
  WriteSeparator();
  char text[64];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  Flush(text, static_cast<u32>(end.ptr - text));
  m_valueWritten = 1;
}

void CMAVOKelScriptWriter::WriteString(const char* text) {
  WriteSeparator();
  Put("\"");
  if (text != nullptr) {
    // Written in pieces of the line buffer's size; '"' becomes '\''.
    while (*text != '\0') {
      u32 n = 0;
      while (n < sizeof m_line - 1 && text[n] != '\0') {
        m_line[n] = text[n] == '"' ? '\'' : text[n];
        ++n;
      }
      Flush(m_line, n);
      text += n;
    }
  }
  Put("\"");
  m_valueWritten = 1;
}

void CMAVOKelScriptWriter::WriteStringObject(const CMAVOString& text) { WriteString(text.c_str()); }

void CMAVOKelScriptWriter::WriteObject(CMAVOKel* object) {
  if (object == nullptr || HasFailed()) return;
  // An object whose write reaches itself again (a light panel that writes
  // the room's lights, placed inside one of them) would be written without
  // end.
  for (const Writing* w = m_writing; w != nullptr; w = w->outer) {
    if (w->object != object) continue;
    Fail("%s \"%s\" would be written inside itself", object->GetClassName(),
         object->name.c_str() != nullptr ? object->name.c_str() : "");
    return;
  }
  const Writing writing{object, m_writing};
  m_writing = &writing;
  if (m_mode == kModeBlocks) {
    Put("\n");
    NewLine();
    Put("class %s{", object->GetClassName());
    ++m_depth;
  }
  int children = 0;
  if (object->IsA(CMAVOKelScript::ms_classId)) {
    // Objects write their keys as in block mode; the mode is restored after.
    const u32 mode = m_mode;
    m_mode = kModeBlocks;
    children = static_cast<CMAVOKelScript*>(object)->WriteScript(this);
    m_mode = mode;
  }
  if (children != 0) {
    for (CMAVOKel* child = object->First(); child != nullptr; child = object->Next(child)) WriteObject(child);
  }
  if (m_mode == kModeBlocks) {
    --m_depth;
    NewLine();
    Put("}");
  }
  m_writing = writing.outer;
}
