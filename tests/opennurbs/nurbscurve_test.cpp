/*
 * Checks ON_NurbsCurve against hand-computed results: clamped uniform construction and its knots,
 * and evaluation of polynomial and rational curves, including outside the domain. It also covers
 * control point access in Euclidean and homogeneous form, periodicity, bounding boxes, copies and
 * moves, translation, projective transformation and trimming. Five builder functions make the
 * fixed curves that several tests share, and parameterized suites carry the expected points, knot
 * vectors and subdomains. Refused calls are checked together with the state they leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "opennurbs.h"

namespace {

// Compares one coordinate at a time, so a failure names the axis.
void ExpectPointNear(const ON_3dPoint& actual, const ON_3dPoint& expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// Clamped quadratic over 4 points: knots {0,0,1,2,2}, domain [0,2].
ON_NurbsCurve ClampedQuadratic4() {
  // Dimension 3, order 3 (degree 2), 4 points; with the default spacing the knots come out 1
  // apart.
  const ON_3dPoint p[4] = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
  ON_NurbsCurve curve;
  EXPECT_TRUE(curve.CreateClampedUniformNurbs(3, 3, 4, p));
  return curve;
}

// Rational quadratic quarter of the unit circle: CVs (1,0), (1,1), (0,1), weights 1, r2/2, 1.
ON_NurbsCurve QuarterCircle() {
  // Dimension 3, rational, order 3, 3 CVs, which needs 3 + 3 − 2 = 4 knots: {0,0,1,1}.
  ON_NurbsCurve curve(3, true, 3, 3);
  const double w = std::sqrt(2.0) / 2.0;
  curve.SetCV(0, ON_4dPoint(1, 0, 0, 1));
  // The middle CV is given in homogeneous form, with its coordinates already multiplied by its
  // weight w.
  curve.SetCV(1, ON_4dPoint(w, w, 0, w));
  curve.SetCV(2, ON_4dPoint(0, 1, 0, 1));
  for (int i = 0; i < 4; ++i) curve.SetKnot(i, i < 2 ? 0.0 : 1.0);
  return curve;
}

// Periodic uniform quadratic: knots {-1,...,5}, 6 CVs, the last two repeating the first two.
ON_NurbsCurve PeriodicQuadratic() {
  const ON_3dPoint p[4] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  ON_NurbsCurve curve(3, false, 3, 6);
  // CVs 4 and 5 repeat CVs 0 and 1, and the knots i − 1 for i = 0..6 give −1, 0, …, 5.
  for (int i = 0; i < 6; ++i) curve.SetCV(i, p[i % 4]);
  for (int i = 0; i < 7; ++i) curve.SetKnot(i, i - 1.0);
  return curve;
}

// Degree 1 through 4 points: knots {0,1,2,3}.
ON_NurbsCurve Polygon4() {
  const ON_3dPoint p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 1}, {0, 2, 1}};
  ON_NurbsCurve curve;
  // Order 2, so the knots equal the parameters at the points.
  EXPECT_TRUE(curve.CreateClampedUniformNurbs(3, 2, 4, p));
  return curve;
}

// Cubic with an interior double knot: knots {0,0,0,1,1,3,3,3}, domain [0,3].
ON_NurbsCurve CubicWithDoubleKnot() {
  const double knots[8] = {0, 0, 0, 1, 1, 3, 3, 3};
  const ON_3dPoint p[6] = {{0, 0, 0}, {1, 3, 1}, {3, 4, -1}, {5, 1, 2}, {7, 0, 0}, {9, 5, 3}};
  // Order 4 with 6 CVs needs 4 + 6 − 2 = 8 knots.
  ON_NurbsCurve curve(3, false, 4, 6);
  for (int i = 0; i < 6; ++i) curve.SetCV(i, p[i]);
  for (int i = 0; i < 8; ++i) curve.SetKnot(i, knots[i]);
  return curve;
}

// order also sets the point count, so each case is a single Bézier span.
struct BezierCase {
  int order;
  double delta;
  std::vector<ON_3dPoint> points;
  ON_3dPoint mid;  // Bernstein weights at the middle of the domain
};

class ClampedBezier : public ::testing::TestWithParam<BezierCase> {};

TEST_P(ClampedBezier, EndsOnTheEndPointsAndBlendsInTheMiddle) {
  const BezierCase& c = GetParam();
  ON_NurbsCurve curve;
  // Order and count are both c.order, and the last argument sets the knot spacing and therefore
  // the domain end.
  ASSERT_TRUE(curve.CreateClampedUniformNurbs(3, c.order, c.order, c.points.data(), c.delta));
  EXPECT_TRUE(curve.IsValid());
  EXPECT_EQ(curve.Domain(), ON_Interval(0.0, c.delta));
  EXPECT_EQ(curve.PointAtStart(), c.points.front());
  EXPECT_EQ(curve.PointAtEnd(), c.points.back());
  ExpectPointNear(curve.PointAt(curve.Domain().Mid()), c.mid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClampedBezier,
    ::testing::Values(
        // (P0 + 2 P1 + P2) / 4
        BezierCase{3, 1.0, {{0, 0, 0}, {1, 2, 0}, {2, 0, 4}}, {1, 1, 1}},
        // (P0 + 3 P1 + 3 P2 + P3) / 8
        BezierCase{4, 2.5, {{0, 0, 0}, {0, 8, 0}, {8, 8, 8}, {16, 0, 0}}, {5, 6, 3}},
        // (P0 + P1) / 2
        BezierCase{2, 4.0, {{-2, 6, 1}, {2, 2, 3}}, {0, 4, 2}}));

struct EvalCase {
  double t;
  ON_3dPoint expected;  // by hand from the quadratic B-spline basis on {0,0,0,1,2,2,2}
};

class ClampedQuadraticEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ClampedQuadraticEvaluation, MatchesTheBasisFunctions) {
  // Each case rebuilds the curve. t may lie outside [0,2], where the end span's polynomial is
  // extended.
  const ON_NurbsCurve curve = ClampedQuadratic4();
  ExpectPointNear(curve.PointAt(GetParam().t), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClampedQuadraticEvaluation,
    ::testing::Values(EvalCase{0.0, {0, 0, 0}},
                      EvalCase{0.5, {1, 6, 0}},      // .25 P0 + .625 P1 + .125 P2
                      EvalCase{1.0, {4, 8, 0}},      // (P1 + P2) / 2 at the interior knot
                      EvalCase{1.5, {7, 6, 0}},      // .125 P1 + .625 P2 + .25 P3
                      EvalCase{2.0, {8, 0, 0}},
                      EvalCase{-1.0, {4, -24, 0}},   // first span extended: 4 P0 - 3.5 P1 + .5 P2
                      EvalCase{3.0, {4, -24, 0}}));  // last span extended (mirror image)

TEST(NurbsCurve, RationalQuarterCircleStaysOnTheCircle) {
  const ON_NurbsCurve arc = QuarterCircle();
  EXPECT_TRUE(arc.IsValid());
  EXPECT_TRUE(arc.IsRational());
  for (int i = 0; i <= 16; ++i) {
    const ON_3dPoint p = arc.PointAt(i / 16.0);
    // The rational weighting is what keeps x² + y² at 1. A plain quadratic through these three CVs
    // would leave the circle.
    EXPECT_NEAR(p.x * p.x + p.y * p.y, 1.0, 1e-14) << i;
    EXPECT_GE(p.x, -1e-15);
    EXPECT_GE(p.y, -1e-15);
  }
  const double h = std::sqrt(0.5);
  // At t = 0.5 the basis is (¼, ½, ¼), so x = (¼ + ½w)/(½ + ½w) with w = √2/2, which equals √½; by
  // symmetry y is the same.
  ExpectPointNear(arc.PointAt(0.5), ON_3dPoint(h, h, 0.0), 1e-15);
  EXPECT_EQ(arc.PointAtStart(), ON_3dPoint(1, 0, 0));
  EXPECT_EQ(arc.PointAtEnd(), ON_3dPoint(0, 1, 0));
}

struct KnotCase {
  int order, point_count;
  double delta;
  std::vector<double> knots;
};

class ClampedUniformKnots : public ::testing::TestWithParam<KnotCase> {};

TEST_P(ClampedUniformKnots, ClampsTheEndKnots) {
  const KnotCase& c = GetParam();
  std::vector<ON_3dPoint> points;
  // The points (i, i², −i) are all distinct, so each CV can be matched to its input.
  for (int i = 0; i < c.point_count; ++i) points.emplace_back(i, i * i, -i);
  ON_NurbsCurve curve;
  ASSERT_TRUE(curve.CreateClampedUniformNurbs(3, c.order, c.point_count, points.data(), c.delta));
  ASSERT_EQ(curve.KnotCount(), static_cast<int>(c.knots.size()));
  // The knot count is order + points − 2; for example, order 3 with 4 points gives 5 knots,
  // {0,0,1,2,2}.
  EXPECT_EQ(curve.KnotCount(), c.order + c.point_count - 2);
  for (int i = 0; i < curve.KnotCount(); ++i) EXPECT_EQ(curve.Knot(i), c.knots[i]) << i;
  EXPECT_EQ(curve.Domain(), ON_Interval(c.knots.front(), c.knots.back()));
  EXPECT_TRUE(curve.IsValid());
  EXPECT_FALSE(curve.IsRational());
  for (int i = 0; i < c.point_count; ++i) {
    ON_3dPoint p;
    ASSERT_TRUE(curve.GetCV(i, p));
    EXPECT_EQ(p, points[i]);
    EXPECT_EQ(curve.Weight(i), 1.0);
  }
  EXPECT_EQ(curve.PointAtStart(), points.front());
  EXPECT_EQ(curve.PointAtEnd(), points.back());
}

// Order 4 with 4 points is one span of length 2.5, so only the clamped end knots remain, and order
// 2 has no repeated knots.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClampedUniformKnots,
    ::testing::Values(KnotCase{3, 4, 1.0, {0, 0, 1, 2, 2}},
                      KnotCase{4, 4, 2.5, {0, 0, 0, 2.5, 2.5, 2.5}},
                      KnotCase{4, 5, 1.0, {0, 0, 0, 1, 2, 2, 2}},
                      KnotCase{2, 3, 1.0, {0, 1, 2}}));

TEST(NurbsCurve, ClampedUniformRefusals) {
  const ON_3dPoint p[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  struct Refusal {
    int dim, order, count;
    const ON_3dPoint* points;
  };
  // Each row differs from a valid call in one input: order 4 above 3 points, dimension 0,
  // dimension 4 for 3-d points, null points, or order 1.
  for (const Refusal& r : {Refusal{3, 4, 3, p}, Refusal{0, 2, 3, p}, Refusal{4, 2, 3, p},
                           Refusal{3, 2, 3, nullptr}, Refusal{3, 1, 3, p}}) {
    ON_NurbsCurve curve;
    EXPECT_FALSE(curve.CreateClampedUniformNurbs(r.dim, r.order, r.count, r.points));
    // A refused call leaves the curve empty: order 0, no arrays, and an empty domain.
    EXPECT_EQ(curve.m_order, 0);
    EXPECT_EQ(curve.m_cv, nullptr);
    EXPECT_EQ(curve.m_knot, nullptr);
    EXPECT_TRUE(curve.Domain().IsEmptyInterval());
  }
  // A bad knot spacing is found after the control points are in place.
  ON_NurbsCurve curve;
  // Knot spacing 0 makes the call fail, but the CVs are already stored.
  EXPECT_FALSE(curve.CreateClampedUniformNurbs(2, 2, 3, p, 0.0));
  EXPECT_EQ(curve.CVCount(), 3);
  ON_3dPoint q;
  ASSERT_TRUE(curve.GetCV(2, q));
  EXPECT_EQ(q, ON_3dPoint(3, 3, 0));  // dimension 2: z dropped
}

TEST(NurbsCurve, CreateRefusesWithoutChangingAnything) {
  // Rational with dimension 2, so each CV takes dimension + 1 = 3 doubles.
  ON_NurbsCurve curve(2, true, 3, 4);
  const double* knot = curve.m_knot;
  const double* cv = curve.m_cv;
  struct Sizes {
    int dim, order, count;
  };
  // Dimension 0, order 1, order above count, negative dimension. For each one, every field and
  // both array pointers must stay as they were.
  for (const Sizes& s : {Sizes{0, 3, 4}, Sizes{3, 1, 4}, Sizes{3, 4, 3}, Sizes{-1, 2, 2}}) {
    EXPECT_FALSE(curve.Create(s.dim, false, s.order, s.count));
    EXPECT_EQ(curve.m_dim, 2);
    EXPECT_EQ(curve.m_is_rat, 1);
    EXPECT_EQ(curve.m_order, 3);
    EXPECT_EQ(curve.m_cv_count, 4);
    EXPECT_EQ(curve.m_cv_stride, 3);
    EXPECT_EQ(curve.m_knot, knot);
    EXPECT_EQ(curve.m_cv, cv);
  }
  // Non-rational dimension 3 also gives stride 3, and order 2 with 2 CVs has 2 + 2 − 2 = 2 knots.
  EXPECT_TRUE(curve.Create(3, false, 2, 2));
  EXPECT_EQ(curve.KnotCount(), 2);
  EXPECT_EQ(curve.m_cv_stride, 3);
  // Destroy frees both arrays and resets order to 0.
  curve.Destroy();
  EXPECT_EQ(curve.m_cv, nullptr);
  EXPECT_EQ(curve.m_knot, nullptr);
  EXPECT_EQ(curve.m_order, 0);
}

TEST(NurbsCurve, EmptyCurveHasNoDomainPointsOrBox) {
  const ON_NurbsCurve curve;
  EXPECT_TRUE(curve.Domain().IsEmptyInterval());
  EXPECT_EQ(curve.PointAtStart(), ON_3dPoint::UnsetPoint);
  EXPECT_EQ(curve.PointAtEnd(), ON_3dPoint::UnsetPoint);
  EXPECT_FALSE(curve.IsValid());
  EXPECT_FALSE(curve.IsPeriodic());
  EXPECT_FALSE(curve.BoundingBox().IsValid());
  ON_3dPoint p(7, 7, 7);
  // GetCV fails on an empty curve and leaves p untouched.
  EXPECT_FALSE(curve.GetCV(0, p));
  EXPECT_EQ(p, ON_3dPoint(7, 7, 7));
}

TEST(NurbsCurve, ControlPointsEuclideanAndHomogeneous) {
  ON_NurbsCurve rational(3, true, 2, 3);
  // Homogeneous (2,4,6,2) is Euclidean (1,2,3) with weight 2, and both forms read back.
  ASSERT_TRUE(rational.SetCV(0, ON_4dPoint(2, 4, 6, 2)));
  ON_3dPoint p;
  ASSERT_TRUE(rational.GetCV(0, p));
  EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
  ON_4dPoint h;
  ASSERT_TRUE(rational.GetCV(0, h));
  EXPECT_EQ(h, ON_4dPoint(2, 4, 6, 2));
  EXPECT_EQ(rational.Weight(0), 2.0);

  ASSERT_TRUE(rational.SetCV(1, ON_3dPoint(5, 6, 7)));  // weight 1
  ASSERT_TRUE(rational.GetCV(1, h));
  EXPECT_EQ(h, ON_4dPoint(5, 6, 7, 1));

  ASSERT_TRUE(rational.SetCV(2, ON_4dPoint(1, 1, 1, 0)));  // weight 0: no Euclidean point
  p = ON_3dPoint(9, 9, 9);
  EXPECT_FALSE(rational.GetCV(2, p));
  EXPECT_EQ(p, ON_3dPoint(9, 9, 9));
  EXPECT_EQ(rational.Weight(2), 0.0);
  EXPECT_FALSE(rational.BoundingBox().IsValid());

  ON_NurbsCurve plain(2, false, 2, 2);
  ASSERT_TRUE(plain.SetCV(0, ON_4dPoint(2, 4, 6, 2)));  // divided by w; z beyond dimension 2
  ASSERT_TRUE(plain.GetCV(0, h));
  EXPECT_EQ(h, ON_4dPoint(1, 2, 0, 1));
  EXPECT_FALSE(plain.SetCV(1, ON_4dPoint(3, 5, 7, 0)));  // raw values kept
  ASSERT_TRUE(plain.GetCV(1, p));
  // The stored raw values read back with z dropped and weight 1, because the curve is not
  // rational.
  EXPECT_EQ(p, ON_3dPoint(3, 5, 0));
  EXPECT_EQ(plain.Weight(1), 1.0);

  // Indices outside the curve are refused.
  EXPECT_FALSE(plain.GetCV(2, p));
  EXPECT_FALSE(plain.GetCV(-1, h));
  EXPECT_FALSE(plain.SetCV(2, ON_3dPoint(1, 1, 1)));
  EXPECT_FALSE(plain.SetCV(-1, ON_4dPoint(1, 1, 1, 1)));
}

TEST(NurbsCurve, PeriodicOnlyWhenKnotsAndControlPointsWrap) {
  const ON_NurbsCurve periodic = PeriodicQuadratic();
  EXPECT_TRUE(periodic.IsValid());
  // Order 3 with knots −1..5, so the domain runs from knot 1 to knot 5, which is [0, 4].
  EXPECT_EQ(periodic.Domain(), ON_Interval(0.0, 4.0));
  EXPECT_TRUE(periodic.IsPeriodic());
  // A closed uniform quadratic: starts and ends at the middle of the first edge.
  ExpectPointNear(periodic.PointAtStart(), ON_3dPoint(2, 0, 0));
  ExpectPointNear(periodic.PointAtEnd(), ON_3dPoint(2, 0, 0));

  ON_NurbsCurve moved_cv = periodic;
  // CV 5 should repeat CV 1 = (4,0,0). An offset of 0.001 breaks periodicity, while 1e-11 on CV 4
  // is still accepted.
  moved_cv.SetCV(5, ON_3dPoint(4, 0.001, 0));
  EXPECT_FALSE(moved_cv.IsPeriodic());
  ON_NurbsCurve tiny_noise = periodic;
  tiny_noise.SetCV(4, ON_3dPoint(1e-11, 0, 0));
  EXPECT_TRUE(tiny_noise.IsPeriodic());
  ON_NurbsCurve uneven_knots = periodic;
  // The last knot spacing becomes 1.5 instead of 1.
  uneven_knots.SetKnot(6, 5.5);
  EXPECT_FALSE(uneven_knots.IsPeriodic());

  // Clamped curves never are, even with closed control points.
  const ON_3dPoint loop[6] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}, {4, 0, 0}};
  ON_NurbsCurve clamped;
  // CVs 4 and 5 repeat CVs 0 and 1 as in the periodic curve, yet the clamped end knots keep it
  // from being periodic.
  ASSERT_TRUE(clamped.CreateClampedUniformNurbs(3, 3, 6, loop));
  EXPECT_FALSE(clamped.IsPeriodic());
  EXPECT_FALSE(ClampedQuadratic4().IsPeriodic());

  // Degree 1 is never periodic.
  ON_NurbsCurve polygon(3, false, 2, 5);
  for (int i = 0; i < 5; ++i) polygon.SetCV(i, loop[i]);
  for (int i = 0; i < 5; ++i) polygon.SetKnot(i, i);
  EXPECT_FALSE(polygon.IsPeriodic());
}

TEST(NurbsCurve, BoundingBoxIsTheControlPointHull) {
  const ON_3dPoint p[3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 1}};
  ON_NurbsCurve curve;
  ASSERT_TRUE(curve.CreateClampedUniformNurbs(3, 3, 3, p));
  // The box covers the CVs, so the middle CV (1,2,0) sets y max to 2.
  const ON_BoundingBox box = curve.BoundingBox();
  EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(box.m_max, ON_3dPoint(2, 2, 1));  // the curve itself only reaches y = 1

  // Rational control points count in Euclidean form.
  const ON_BoundingBox arc_box = QuarterCircle().BoundingBox();
  EXPECT_EQ(arc_box.m_min, ON_3dPoint(0, 0, 0));
  EXPECT_EQ(arc_box.m_max, ON_3dPoint(1, 1, 0));

  // Growing keeps what was already there.
  double lo[3] = {-5, 1, 1}, hi[3] = {-4, 1, 1};
  ASSERT_TRUE(curve.GetBBox(lo, hi, true));
  EXPECT_EQ(lo[0], -5.0);
  EXPECT_EQ(hi[0], 2.0);
  EXPECT_EQ(lo[1], 0.0);
  EXPECT_EQ(hi[2], 1.0);
}

TEST(NurbsCurve, CopiesAreDeepAndMovesTakeTheMemory) {
  ON_NurbsCurve original = QuarterCircle();
  const ON_NurbsCurve copy(original);
  ON_NurbsCurve assigned;
  assigned = original;
  // Changes to the original after copying must not reach either copy.
  original.SetCV(1, ON_3dPoint(9, 9, 9));
  original.SetKnot(3, 7.0);
  for (const ON_NurbsCurve* c : {&copy, static_cast<const ON_NurbsCurve*>(&assigned)}) {
    EXPECT_NE(c->m_cv, original.m_cv);
    EXPECT_NE(c->m_knot, original.m_knot);
    EXPECT_EQ(c->Knot(3), 1.0);
    ON_4dPoint h;
    ASSERT_TRUE(c->GetCV(1, h));
    EXPECT_EQ(h.w, std::sqrt(2.0) / 2.0);
    const ON_3dPoint mid = c->PointAt(0.5);
    EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y, 1.0, 1e-14);
  }

  // DuplicateCurve returns a new heap curve that the caller deletes, and its points must match
  // exactly (tolerance 0).
  ON_Curve* duplicate = copy.DuplicateCurve();
  ExpectPointNear(duplicate->PointAt(0.25), copy.PointAt(0.25), 0.0);
  delete duplicate;

  const double* cv = original.m_cv;
  // Move construction takes the CV array pointer and leaves the source with no CVs and order 0.
  ON_NurbsCurve moved(static_cast<ON_NurbsCurve&&>(original));
  EXPECT_EQ(moved.m_cv, cv);
  EXPECT_EQ(original.m_cv, nullptr);
  EXPECT_EQ(original.m_order, 0);
  ON_NurbsCurve target = ClampedQuadratic4();
  // Move assignment into a curve that already has 4 CVs leaves it with the moved-in 3 CVs and the
  // same array pointer.
  target = static_cast<ON_NurbsCurve&&>(moved);
  EXPECT_EQ(target.m_cv, cv);
  EXPECT_EQ(target.CVCount(), 3);
  EXPECT_EQ(moved.m_cv, nullptr);
}

TEST(NurbsCurve, TranslateMovesEveryControlPoint) {
  ON_NurbsCurve curve = ClampedQuadratic4();
  ASSERT_TRUE(curve.Translate(ON_3dVector(1, 2, 3)));
  EXPECT_FALSE(curve.IsRational());
  const ON_3dPoint p[4] = {{1, 2, 3}, {1, 10, 3}, {9, 10, 3}, {9, 2, 3}};
  for (int i = 0; i < 4; ++i) {
    ON_3dPoint q;
    ASSERT_TRUE(curve.GetCV(i, q));
    EXPECT_EQ(q, p[i]);
  }
  // The point (1,6,0) from the basis at t = 0.5, shifted by (1,2,3).
  ExpectPointNear(curve.PointAt(0.5), ON_3dPoint(2, 8, 3));

  ON_NurbsCurve arc = QuarterCircle();
  ASSERT_TRUE(arc.Translate(ON_3dVector(0, 0, 5)));
  // Translation moves Euclidean positions, so the weight of CV 1 stays √2/2 and the arc stays on
  // the unit circle, now at z = 5.
  EXPECT_EQ(arc.Weight(1), std::sqrt(2.0) / 2.0);
  const ON_3dPoint m = arc.PointAt(0.3);
  EXPECT_NEAR(m.x * m.x + m.y * m.y, 1.0, 1e-14);
  EXPECT_NEAR(m.z, 5.0, 1e-14);

  ON_NurbsCurve empty;
  EXPECT_FALSE(empty.Translate(ON_3dVector(1, 0, 0)));
}

TEST(NurbsCurve, PerspectiveTransformMakesTheCurveRational) {
  ON_NurbsCurve curve = ClampedQuadratic4();
  const ON_NurbsCurve before = curve;
  ON_Xform perspective = ON_Xform::IdentityTransformation;
  perspective[3][0] = 0.125;  // w = x / 8 + 1
  ASSERT_TRUE(curve.Transform(perspective));
  EXPECT_TRUE(curve.IsRational());
  // CV 3 is (8,0,0), so w = 8/8 + 1 = 2.
  EXPECT_EQ(curve.Weight(3), 2.0);
  for (double t : {0.0, 0.3, 1.0, 1.7, 2.0})
    ExpectPointNear(curve.PointAt(t), perspective * before.PointAt(t));
}

struct TrimCase {
  const char* name;
  ON_NurbsCurve (*make)();
  double s0, s1;  // requested subdomain
  double d0, d1;  // expected domain after the trim
};

class NurbsCurveTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(NurbsCurveTrim, KeepsThePointsOfTheSubdomain) {
  const TrimCase& c = GetParam();
  const ON_NurbsCurve original = c.make();
  ON_NurbsCurve trimmed = original;
  // The cases expect Trim to clip the request to the domain and put its ends in order, as in
  // clipped_to_domain and ends_reversed.
  ASSERT_TRUE(trimmed.Trim(ON_Interval(c.s0, c.s1)));
  EXPECT_TRUE(trimmed.IsValid());
  EXPECT_EQ(trimmed.Domain(), ON_Interval(c.d0, c.d1));
  EXPECT_EQ(trimmed.Order(), original.Order());
  EXPECT_EQ(trimmed.IsRational(), original.IsRational());
  // Clamped at the new ends: the end control points are the end points.
  ON_3dPoint first, last;
  ASSERT_TRUE(trimmed.GetCV(0, first));
  ASSERT_TRUE(trimmed.GetCV(trimmed.CVCount() - 1, last));
  // A clamped trim puts its end CVs on the original curve's points at the new domain ends.
  ExpectPointNear(first, original.PointAt(c.d0), 1e-12);
  ExpectPointNear(last, original.PointAt(c.d1), 1e-12);
  for (int i = 0; i <= 20; ++i) {
    const double t = c.d0 + (c.d1 - c.d0) * i / 20.0;
    ExpectPointNear(trimmed.PointAt(t), original.PointAt(t), 1e-12);
  }

  ON_NurbsCurve nurbs;
  const ON_Interval subdomain(c.s0, c.s1);
  // GetNurbForm over the same subdomain returns 1 here and must match Trim in domain and CV count.
  ASSERT_EQ(original.GetNurbForm(nurbs, 0.0, &subdomain), 1);
  EXPECT_EQ(nurbs.Domain(), trimmed.Domain());
  EXPECT_EQ(nurbs.CVCount(), trimmed.CVCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NurbsCurveTrim,
    ::testing::Values(TrimCase{"inside_one_span", ClampedQuadratic4, 0.25, 0.75, 0.25, 0.75},
                      TrimCase{"across_a_knot", ClampedQuadratic4, 0.5, 1.5, 0.5, 1.5},
                      TrimCase{"at_knots", ClampedQuadratic4, 1.0, 2.0, 1.0, 2.0},
                      TrimCase{"clipped_to_domain", ClampedQuadratic4, -3.0, 1.25, 0.0, 1.25},
                      TrimCase{"ends_reversed", ClampedQuadratic4, 1.5, 0.5, 0.5, 1.5},
                      TrimCase{"degree_one", Polygon4, 0.5, 2.25, 0.5, 2.25},
                      TrimCase{"rational", QuarterCircle, 0.2, 0.9, 0.2, 0.9},
                      TrimCase{"periodic", PeriodicQuadratic, 0.0, 2.5, 0.0, 2.5},
                      TrimCase{"cubic_double_knot", CubicWithDoubleKnot, 0.5, 2.0, 0.5, 2.0}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(NurbsCurve, TrimOutsideTheDomainFails) {
  ON_NurbsCurve curve = ClampedQuadratic4();
  const ON_NurbsCurve original = curve;
  for (const ON_Interval& s : {ON_Interval(3.0, 4.0), ON_Interval(2.0, 5.0), ON_Interval(1.0, 1.0),
                               ON_Interval()}) {
    EXPECT_FALSE(curve.Trim(s));
    EXPECT_EQ(curve.CVCount(), 4);
    EXPECT_EQ(curve.Domain(), ON_Interval(0.0, 2.0));
    ON_NurbsCurve nurbs;
    EXPECT_EQ(original.GetNurbForm(nurbs, 0.0, &s), 0);
  }
  // The whole domain keeps the curve as it is.
  ASSERT_TRUE(curve.Trim(ON_Interval(0.0, 2.0)));
  EXPECT_EQ(curve.CVCount(), 4);
  ON_NurbsCurve nurbs;
  EXPECT_EQ(original.GetNurbForm(nurbs), 1);
  // The whole-domain NURBS form has the same 5 knots, in CV storage separate from the original's.
  EXPECT_EQ(nurbs.KnotCount(), 5);
  EXPECT_NE(nurbs.m_cv, original.m_cv);
}

}  // namespace
