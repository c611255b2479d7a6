// The matrix library: products, vector transforms and the two projections'
// depth conventions (near plane at clip depth -w, far plane at 0).
#include <gtest/gtest.h>

#include "platform/mtx/mtx.h"

namespace {

void Set(Mtx m, std::initializer_list<f32> values) {
  auto it = values.begin();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = *it++;
}

TEST(MtxTest, ConcatAppliesTheRightMatrixFirst) {
  Mtx rotate, translate, ab, ba;
  Set(rotate, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});  // 90 degrees about z
  Set(translate, {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0});
  PSMTXConcat(translate, rotate, ab);  // rotate, then translate
  PSMTXConcat(rotate, translate, ba);  // translate, then rotate
  const Vec p = {1, 0, 0};
  Vec a, b;
  PSMTXMultVec(ab, &p, &a);
  PSMTXMultVec(ba, &p, &b);
  EXPECT_FLOAT_EQ(a.x, 5);
  EXPECT_FLOAT_EQ(a.y, 1);
  EXPECT_FLOAT_EQ(b.x, 0);
  EXPECT_FLOAT_EQ(b.y, 6);

  // In place, and the rotation-only transform ignores the translation.
  PSMTXConcat(translate, rotate, rotate);
  PSMTXMultVecSR(rotate, &p, &a);
  EXPECT_FLOAT_EQ(a.x, 0);
  EXPECT_FLOAT_EQ(a.y, 1);
  Mtx copy, id;
  PSMTXCopy(ab, copy);
  PSMTXIdentity(id);
  PSMTXConcat(copy, id, copy);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(copy[i][j], ab[i][j]);
}

// Clip coordinates of a camera-space point.
void Project(const Mtx44 m, f32 x, f32 y, f32 z, f32 out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = m[i][0] * x + m[i][1] * y + m[i][2] * z + m[i][3];
}

TEST(MtxTest, FrustumAndOrthoMapTheirBoxToClipSpace) {
  Mtx44 m;
  f32 c[4];
  // Arguments are top, bottom, left, right, near, far.
  C_MTXFrustum(m, 2, -1, -3, 1, 1, 10);
  Project(m, 1, 2, -1, c);  // top-right corner of the near plane
  EXPECT_FLOAT_EQ(c[0] / c[3], 1);
  EXPECT_FLOAT_EQ(c[1] / c[3], 1);
  EXPECT_FLOAT_EQ(c[2] / c[3], -1);
  Project(m, -30, -10, -10, c);  // bottom-left corner of the far plane
  EXPECT_FLOAT_EQ(c[0] / c[3], -1);
  EXPECT_FLOAT_EQ(c[1] / c[3], -1);
  EXPECT_NEAR(c[2] / c[3], 0, 1e-6);

  C_MTXOrtho(m, 480, 0, 0, 640, 2, 6);
  Project(m, 640, 0, -2, c);
  EXPECT_FLOAT_EQ(c[3], 1);
  EXPECT_FLOAT_EQ(c[0], 1);
  EXPECT_FLOAT_EQ(c[1], -1);
  EXPECT_FLOAT_EQ(c[2], -1);
  Project(m, 0, 480, -6, c);
  EXPECT_FLOAT_EQ(c[0], -1);
  EXPECT_FLOAT_EQ(c[1], 1);
  EXPECT_NEAR(c[2], 0, 1e-6);
}

}  // namespace
