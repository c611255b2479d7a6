// Shared pieces of the sequence and keyframe manager tests: keyframe
// controllers with linear keys, text keys, and saving several top objects.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "NiAnimation/NiKeyframeController.h"
#include "NiAnimation/NiTextKeyExtraData.h"
#include "NiMain/NiObject.h"

// A controller moving its target from (x0, y0, z0) at t0 to (x1, y1, z1) at
// t1 in a straight line, its key range t0 to t1.
NiKeyframeController* NiMoveController(float fT0, const NiPoint3& kFrom, float fT1, const NiPoint3& kTo);
// Text keys of (time, text) pairs.
NiTextKeyExtraData* NiMakeTextKeys(std::initializer_list<std::pair<float, const char*>> kKeys);
// The objects saved as the top objects of one file, at the newest version.
std::vector<u8> NiSaveTops(std::initializer_list<NiObject*> kObjects);
// The file's version word replaced (older file forms).
void NiSetFileVersion(std::vector<u8>& kFile, u32 uiVersion);
