// Golden pictures of the graphics processor: PNG files under
// tests/platform/gx/goldens, compared with a frame exactly or within a
// stated number of levels per channel. A mismatch writes the actual picture
// and the difference beside the build's test output and says where.
// ZM_UPDATE_GOLDENS=1 rewrites the goldens instead; a rewritten golden is
// only accepted after looking at it.
#pragma once

#include <string>

#include "platform/vi/VIHost.h"
#include "tests/platform/gx/GXReference.h"

// Checks the image's colours against golden `name` (tolerance: levels a
// channel may differ; 0 for exactly).
void ExpectMatchesGolden(const std::string& name, const RefImage& image, int tolerance = 0);

// An RGB PNG file's pixels (GXPackRGBA, alpha 255); false when it cannot be
// read.
bool RefReadPng(const std::string& path, RefImage& out);

// A presented frame (RGB rows) as a picture to compare.
RefImage RefImageOfFrame(const HostVIFrame& frame);
