// The call recorder: while it runs, every GX and VI call is noted with its
// arguments, in call order, so that tests can check what a caller sent and
// in which order ("GXSetZMode(1, 3, 1)").
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/gx/GXTypes.h"

void GXRecorderStart();  // clears the record and starts recording
void GXRecorderStop();
void GXRecorderClear();
// Looked at by every call, vertex writes included: inline.
extern std::atomic<bool> gGXRecorderActive;
inline bool GXRecorderActive() { return gGXRecorderActive.load(std::memory_order_relaxed); }
// The calls recorded so far, one "Name(arg, arg)" line each.
std::vector<std::string> GXRecorderLines();
// The recorded lines whose call name is `name`.
std::vector<std::string> GXRecorderLinesOf(const char* name);

// ---- Used by the GX and VI calls ----------------------------------------
void GXRecorderAppend(const char* name, const std::string& args);

inline void GXRecorderFormatArg(std::string& out, long long v) { out += std::to_string(v); }
inline void GXRecorderFormatArg(std::string& out, unsigned long long v) { out += std::to_string(v); }
void GXRecorderFormatArg(std::string& out, double v);
void GXRecorderFormatArg(std::string& out, const void* p);
void GXRecorderFormatArg(std::string& out, GXColor c);

template <typename T>
void GXRecorderFormatAny(std::string& out, const T& v) {
  if constexpr (std::is_floating_point_v<T>) {
    GXRecorderFormatArg(out, static_cast<double>(v));
  } else if constexpr (std::is_pointer_v<T>) {
    GXRecorderFormatArg(out, static_cast<const void*>(v));
  } else if constexpr (std::is_enum_v<T>) {
    GXRecorderFormatArg(out, static_cast<unsigned long long>(v));
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    GXRecorderFormatArg(out, static_cast<long long>(v));
  } else if constexpr (std::is_integral_v<T>) {
    GXRecorderFormatArg(out, static_cast<unsigned long long>(v));
  } else {
    GXRecorderFormatArg(out, v);
  }
}

template <typename... Args>
void GXRecord(const char* name, const Args&... args) {
  if (!GXRecorderActive()) return;
  std::string text;
  bool first = true;
  ((text += first ? "" : ", ", first = false, GXRecorderFormatAny(text, args)), ...);
  GXRecorderAppend(name, text);
}
