// The sample scenes as their golden pictures hold them, exactly: the
// references check that the pictures are right, the goldens that they stay
// what was looked at.
#include "tests/platform/gx/GXGolden.h"
#include "tests/platform/gx/GXScenes.h"
#include "tests/platform/gx/GXTestSupport.h"

namespace {

using GXGoldenTest = GXTest;

TEST_F(GXGoldenTest, SampleScenesMatchTheirGoldens) {
  for (const GXSampleScene& s : GXSampleScenes()) ExpectMatchesGolden("scene_" + s.name, RefDrawWithGX(s.scene));
}

}  // namespace
