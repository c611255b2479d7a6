// Script readers and writers of the 3-D engine's value types. A value is
// its components as comma-separated constant expressions after a key,
// component by component in the type's order (a matrix column by column).
// The readers chain (reader >> a >> b); a missing comma is reported by the
// reader and the components from there on read as whatever the reader
// answers (0 at the end of the text).
#pragma once

#include "NiMain/NiCameraFrustum.h"
#include "NiMain/NiColor.h"
#include "NiMain/NiColorRGBA.h"
#include "NiMain/NiMatrix3.h"
#include "NiMain/NiPoint2.h"
#include "NiMain/NiPoint3.h"
#include "NiMain/NiRect.h"

class CMAVOCacheKelScriptCreator;
class CMAVOKelScriptWriter;

CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiPoint2& kValue);
CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiPoint3& kValue);
CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiMatrix3& kValue);
CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiColor& kValue);
CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiColorRGBA& kValue);
CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiCameraFrustum& kValue);
CMAVOCacheKelScriptCreator& operator>>(CMAVOCacheKelScriptCreator& kReader, NiRect& kValue);

// Colours without alpha are read only.
CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiPoint2& kValue);
CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiPoint3& kValue);
CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiMatrix3& kValue);
CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiColorRGBA& kValue);
CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiCameraFrustum& kValue);
CMAVOKelScriptWriter& operator<<(CMAVOKelScriptWriter& kWriter, const NiRect& kValue);
