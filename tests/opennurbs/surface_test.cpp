/*
 * Tests ON_NurbsSurface and ON_PlaneSurface: creation and memory layout, domains, validity,
 * evaluation, iso-curves, bounding boxes, control-point access, Cast, copies, moves, transforms
 * and periodicity. MakeSurface builds every NURBS fixture. It derives the control-point counts
 * from the knot vectors, calls Create first and only then sets knots and control points, since
 * both setters need the allocated arrays. The named builders return fresh surfaces whose closed
 * forms are given in their comments, so expected points can be worked by hand. Tests share no
 * mutable state; each one builds its own surfaces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "opennurbs.h"

namespace {

// Absolute tolerance for evaluated points; iso-curve comparisons loosen it to 1e-13.
const double kTol = 1e-14;
// The weight of the middle control point of an exact 90-degree arc, and also cos 45 degrees, which
// is where that arc's midpoint lies.
const double kHalfRoot2 = std::sqrt(0.5);

// Compares each Euclidean coordinate separately, so a failure report names the axis that is off.
void ExpectPoint(const ON_3dPoint& p, const ON_3dPoint& expected, double tol = kTol) {
  EXPECT_NEAR(p.x, expected.x, tol);
  EXPECT_NEAR(p.y, expected.y, tol);
  EXPECT_NEAR(p.z, expected.z, tol);
}

// A surface with the given orders, knots and homogeneous control points (w 1 unless rational).
ON_NurbsSurface MakeSurface(bool rational, const std::vector<double>& knots0,
                            const std::vector<double>& knots1, int order0, int order1,
                            const std::function<ON_4dPoint(int, int)>& cv) {
  // Inverts KnotCount = order + count - 2. For example, Spline has 5 u knots and order 3, giving 4
  // control points, and Bump has 4 knots and order 3, giving 3.
  const int n0 = static_cast<int>(knots0.size()) - order0 + 2;
  const int n1 = static_cast<int>(knots1.size()) - order1 + 2;
  ON_NurbsSurface s;
  // EXPECT rather than ASSERT, because the helper returns a value; a failed Create is recorded and
  // the later checks show the damage.
  EXPECT_TRUE(s.Create(3, rational, order0, order1, n0, n1));
  for (int k = 0; k < static_cast<int>(knots0.size()); ++k) s.SetKnot(0, k, knots0[k]);
  for (int k = 0; k < static_cast<int>(knots1.size()); ++k) s.SetKnot(1, k, knots1[k]);
  // The callback receives (i, j) and returns a homogeneous point. For non-rational surfaces, a
  // later test shows SetCV dividing by w, so Euclidean's w = 1 keeps the coordinates as written.
  for (int i = 0; i < n0; ++i)
    for (int j = 0; j < n1; ++j) EXPECT_TRUE(s.SetCV(i, j, cv(i, j)));
  return s;
}

ON_4dPoint Euclidean(double x, double y, double z) { return ON_4dPoint(x, y, z, 1.0); }

// S(u, v) = (2s, 3v, 4sv) with s = (u - 1) / 2 over [1,3] x [0,1].
ON_NurbsSurface Bilinear() {
  // Two knots with order 2 give 2 x 2 corners (2i, 3j, 4ij). At u = 2, v = .5: s = .5, so the
  // point is (1, 1.5, 1).
  return MakeSurface(false, {1, 3}, {0, 1}, 2, 2,
                     [](int i, int j) { return Euclidean(2 * i, 3 * j, 4 * i * j); });
}

// Biquadratic Bezier patch over the unit square, flat except the middle control point raised to
// z = 4: S(u, v) = (2u, 2v, 4 b(u) b(v)) with b(t) = 2t(1 - t), so the top is z = 1 at (.5, .5).
ON_NurbsSurface Bump() {
  // Check at (.25, .75): b(.25) = b(.75) = 2 * .25 * .75 = .375, so z = 4 * .140625 = .5625, as in
  // BumpOffCentre.
  return MakeSurface(false, {0, 0, 1, 1}, {0, 0, 1, 1}, 3, 3,
                     [](int i, int j) { return Euclidean(i, j, i == 1 && j == 1 ? 4 : 0); });
}

// Linear in u, quadratic in v: control point (i, j) = (10i, j, 5 if j == 1 else 0).
ON_NurbsSurface Strip() {
  // At v = .5 the quadratic Bernstein weights are .25, .5, .25, so y = 1 and z = 5 * .5 = 2.5.
  return MakeSurface(false, {0, 1}, {0, 0, 1, 1}, 2, 3,
                     [](int i, int j) { return Euclidean(10 * i, j, j == 1 ? 5 : 0); });
}

// Two quadratic spans in u (interior knot 1), linear in v: control point (i, j) = (x[i], j, ij).
ON_NurbsSurface Spline() {
  // Static, so the captureless lambda can read it.
  static const double x[4] = {0, 2, 4, 10};
  // At the interior knot u = 1 a quadratic point is the average of control points 1 and 2: x = (2
  // + 4)/2 = 3 and z = v * (1 + 2)/2, which gives .75 at v = .5.
  return MakeSurface(false, {0, 0, 1, 2, 2}, {0, 1}, 3, 2,
                     [](int i, int j) { return Euclidean(x[i], j, i * j); });
}

// A quarter of the unit cylinder: an exact circular arc in u (weights 1, sqrt(1/2), 1) swept
// from z = 0 to z = 5 in v.
ON_NurbsSurface QuarterCylinder() {
  return MakeSurface(true, {0, 0, 1, 1}, {0, 1}, 3, 2, [](int i, int j) {
    static const double px[3] = {1, 1, 0}, py[3] = {0, 1, 1};
    const double w = i == 1 ? kHalfRoot2 : 1.0;
    // Stored pre-multiplied as (w*x, w*y, w*z, w). At u = .5, w = (1 + kHalfRoot2)/2 and x = (.25
    // + .5*kHalfRoot2)/w = kHalfRoot2.
    return ON_4dPoint(w * px[i], w * py[i], w * 5 * j, w);
  });
}

// ---------------------------------------------------------------------------------------------
// Create and layout

struct CreateCase {
  // rational is an int so it compares directly with m_is_rat. stride0 and stride1 are only checked
  // when ok is true.
  int dim, rational, order0, order1, count0, count1;
  bool ok;
  int stride0, stride1;
};

class NurbsSurfaceCreate : public ::testing::TestWithParam<CreateCase> {};

// Control points are laid out with j varying fastest: stride1 is the point size (dim + 1 if
// rational) and stride0 is count1 times that. For {3, rational, 2, 2, 2, 3} the point size is 4,
// so stride1 = 4 and stride0 = 3 * 4 = 12.
TEST_P(NurbsSurfaceCreate, RefusesBadSizesAndLaysOutJFastest) {
  const CreateCase& c = GetParam();
  // Created with dim 3, v order 3 and 3 v control points; the refusal branch checks exactly those
  // values and the same m_cv pointer.
  ON_NurbsSurface s = Strip();  // refusals must leave this one as it is
  const double* cv = s.m_cv;
  EXPECT_EQ(s.Create(c.dim, c.rational != 0, c.order0, c.order1, c.count0, c.count1), c.ok);
  if (!c.ok) {
    EXPECT_EQ(s.m_dim, 3);
    EXPECT_EQ(s.m_order[1], 3);
    EXPECT_EQ(s.m_cv_count[1], 3);
    EXPECT_EQ(s.m_cv, cv);
    return;
  }
  EXPECT_EQ(s.m_dim, c.dim);
  EXPECT_EQ(s.m_is_rat, c.rational);
  EXPECT_EQ(s.m_cv_stride[0], c.stride0);
  EXPECT_EQ(s.m_cv_stride[1], c.stride1);
  EXPECT_EQ(s.KnotCount(0), c.order0 + c.count0 - 2);
  EXPECT_EQ(s.KnotCount(1), c.order1 + c.count1 - 2);
  // A pointer difference of CV(1,2) from CV(0,0) must equal one stride0 step plus two stride1
  // steps.
  EXPECT_EQ(s.CV(1, 2) - s.CV(0, 0), c.stride0 + 2 * c.stride1);
}

// The refused rows cover dimension 0, an order below 2 in either direction, and a control-point
// count below the order.
INSTANTIATE_TEST_SUITE_P(
    Cases, NurbsSurfaceCreate,
    ::testing::Values(CreateCase{3, 0, 2, 2, 2, 3, true, 9, 3},
                      CreateCase{3, 1, 2, 2, 2, 3, true, 12, 4},
                      CreateCase{2, 0, 3, 2, 4, 5, true, 10, 2},
                      CreateCase{0, 0, 2, 2, 2, 2, false, 0, 0},
                      CreateCase{3, 0, 1, 2, 2, 2, false, 0, 0},
                      CreateCase{3, 0, 2, 1, 2, 2, false, 0, 0},
                      CreateCase{3, 0, 3, 2, 2, 2, false, 0, 0},
                      CreateCase{3, 0, 2, 3, 2, 2, false, 0, 0}));

TEST(NurbsSurface, DomainPerDirectionAnyNonZeroDirIsV) {
  const ON_NurbsSurface s = Spline();
  // Spline's u knots {0,0,1,2,2} give [0,2]. Any dir other than 0, here 7, is treated as v, unlike
  // IsoCurve, which refuses 2 and -1.
  EXPECT_EQ(s.Domain(0), ON_Interval(0, 2));
  EXPECT_EQ(s.Domain(1), ON_Interval(0, 1));
  EXPECT_EQ(s.Domain(7), ON_Interval(0, 1));
  EXPECT_EQ(Bilinear().Domain(0), ON_Interval(1, 3));
  EXPECT_TRUE(ON_NurbsSurface().Domain(0).IsEmptyInterval());
}

TEST(NurbsSurface, Validity) {
  EXPECT_TRUE(Spline().IsValid());
  EXPECT_TRUE(QuarterCylinder().IsValid());
  EXPECT_FALSE(ON_NurbsSurface().IsValid());
  ON_NurbsSurface s = Spline();
  // Knot index 2 rises from 1 to 3, so the knots decrease from 3 down to 2.
  s.SetKnot(0, 2, 3.0);  // {0, 0, 3, 2, 2}: decreasing
  EXPECT_FALSE(s.IsValid());
  s = Spline();
  s.SetKnot(0, 0, 1.0);  // {1, 0, ...}
  EXPECT_FALSE(s.IsValid());
}

// ---------------------------------------------------------------------------------------------
// Evaluation

struct EvalCase {
  const char* name;
  // A function pointer, so each test run builds its own fresh surface.
  ON_NurbsSurface (*make)();
  double u, v;
  ON_3dPoint expected;
};

class NurbsSurfaceEval : public ::testing::TestWithParam<EvalCase> {};

TEST_P(NurbsSurfaceEval, MatchesHandComputedPoints) {
  const EvalCase& c = GetParam();
  const ON_NurbsSurface s = c.make();
  ON_3dPoint p;
  ASSERT_TRUE(s.EvPoint(c.u, c.v, p));
  ExpectPoint(p, c.expected);
  // Both entry points are checked, because PointAt returns its result instead of a success flag.
  ExpectPoint(s.PointAt(c.u, c.v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NurbsSurfaceEval,
    ::testing::Values(
        EvalCase{"BilinearStart", Bilinear, 1, 0, {0, 0, 0}},
        EvalCase{"BilinearEnd", Bilinear, 3, 1, {2, 3, 4}},
        EvalCase{"BilinearMiddle", Bilinear, 2, .5, {1, 1.5, 1}},
        EvalCase{"BilinearQuarter", Bilinear, 1.5, .25, {.5, .75, .25}},
        EvalCase{"BumpTop", Bump, .5, .5, {1, 1, 1}},
        EvalCase{"BumpOffCentre", Bump, .25, .75, {.5, 1.5, .5625}},
        EvalCase{"BumpEdge", Bump, 0, .5, {0, 1, 0}},
        EvalCase{"BumpCorner", Bump, 1, 1, {2, 2, 0}},
        EvalCase{"SplineFirstSpan", Spline, .5, 1, {1.75, 1, .875}},
        EvalCase{"SplineAtInteriorKnot", Spline, 1, .5, {3, .5, .75}},
        EvalCase{"SplineSecondSpan", Spline, 1.5, 1, {5.25, 1, 2.125}},
        EvalCase{"SplineEnd", Spline, 2, 1, {10, 1, 3}},
        EvalCase{"RationalStart", QuarterCylinder, 0, 0, {1, 0, 0}},
        EvalCase{"RationalMiddle", QuarterCylinder, .5, .5, {kHalfRoot2, kHalfRoot2, 2.5}},
        EvalCase{"RationalEnd", QuarterCylinder, 1, 1, {0, 1, 5}}),
    [](const ::testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.name); });

TEST(NurbsSurface, RationalSurfaceIsAnExactCircle) {
  const ON_NurbsSurface s = QuarterCylinder();
  for (double u : {0.1, 0.25, 0.6, 0.9}) {
    const ON_3dPoint p = s.PointAt(u, 0.3);
    // The radius must be 1 to 1e-14 at every u, which a polynomial surface could not achieve. z =
    // 5 * .3 = 1.5, because v is linear.
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, kTol) << u;
    EXPECT_NEAR(p.z, 1.5, kTol);
  }
}

TEST(NurbsSurface, EmptySurfaceDoesNotEvaluate) {
  const ON_NurbsSurface s;
  ON_3dPoint p(7, 7, 7);
  // On failure EvPoint must leave the output untouched, unlike ON_PerpendicularTo in the plane
  // tests, which zeroes its output.
  EXPECT_FALSE(s.EvPoint(0, 0, p));
  EXPECT_EQ(p, ON_3dPoint(7, 7, 7));
  EXPECT_EQ(s.PointAt(0, 0), ON_3dPoint::UnsetPoint);
  // An empty surface has no iso-curve, so the null pointer is the only signal.
  EXPECT_EQ(s.IsoCurve(0, 0), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Iso-curves: dir 0 runs along u at v = c, dir 1 along v at u = c.

TEST(NurbsSurfaceIsoCurve, DirectionZeroVariesUAndOneVariesV) {
  const ON_NurbsSurface s = Strip();
  // Wrapped in unique_ptr because the returned curve is owned by the caller.
  std::unique_ptr<ON_Curve> along_u(s.IsoCurve(0, .5));
  const ON_NurbsCurve* u_curve = dynamic_cast<const ON_NurbsCurve*>(along_u.get());
  ASSERT_NE(u_curve, nullptr);
  EXPECT_EQ(u_curve->Dimension(), 3);
  EXPECT_FALSE(u_curve->IsRational());
  EXPECT_EQ(u_curve->Order(), 2);
  EXPECT_EQ(u_curve->CVCount(), 2);
  EXPECT_EQ(u_curve->Knot(0), 0.0);
  EXPECT_EQ(u_curve->Knot(1), 1.0);
  // The u-curve's control points are each u column evaluated at v = .5, so both ends sit at y = 1,
  // z = 2.5.
  ExpectPoint(u_curve->PointAtStart(), {0, 1, 2.5});
  ExpectPoint(u_curve->PointAtEnd(), {10, 1, 2.5});

  std::unique_ptr<ON_Curve> along_v(s.IsoCurve(1, .5));
  const ON_NurbsCurve* v_curve = dynamic_cast<const ON_NurbsCurve*>(along_v.get());
  ASSERT_NE(v_curve, nullptr);
  EXPECT_EQ(v_curve->Order(), 3);
  ASSERT_EQ(v_curve->CVCount(), 3);
  const double knots[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(v_curve->Knot(k), knots[k]);
  // At u = .5 the two u columns blend half and half, so x = 10 * .5 = 5 while the v-direction
  // control points keep y = j and the raised middle z = 5.
  const ON_3dPoint cvs[3] = {{5, 0, 0}, {5, 1, 5}, {5, 2, 0}};
  for (int k = 0; k < 3; ++k) {
    ON_3dPoint p;
    ASSERT_TRUE(v_curve->GetCV(k, p));
    ExpectPoint(p, cvs[k]);
  }
  ExpectPoint(v_curve->PointAt(.5), {5, 1, 2.5});

  // Unlike Domain, IsoCurve refuses any direction other than 0 or 1.
  EXPECT_EQ(s.IsoCurve(2, .5), nullptr);
  EXPECT_EQ(s.IsoCurve(-1, .5), nullptr);
}

TEST(NurbsSurfaceIsoCurve, OutsideTheDomainExtrapolates) {
  // v = 2 on the quadratic v direction: y = 2v = 4, z = 5 * 2v(1 - v) = -20.
  std::unique_ptr<ON_Curve> c(Strip().IsoCurve(0, 2.0));
  ASSERT_NE(c, nullptr);
  ExpectPoint(c->PointAtStart(), {0, 4, -20});
  ExpectPoint(c->PointAtEnd(), {10, 4, -20});
}

TEST(NurbsSurfaceIsoCurve, RationalIsoCurvesStayHomogeneous) {
  const ON_NurbsSurface s = QuarterCylinder();
  std::unique_ptr<ON_Curve> arc(s.IsoCurve(0, .5));
  const ON_NurbsCurve* a = dynamic_cast<const ON_NurbsCurve*>(arc.get());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsRational());
  // Along u the arc's weights 1, kHalfRoot2, 1 are copied unchanged.
  EXPECT_NEAR(a->Weight(1), kHalfRoot2, kTol);
  ExpectPoint(a->PointAt(.5), {kHalfRoot2, kHalfRoot2, 2.5});

  // Across the arc at u = .5 both control points carry the arc's weight there, (1 + w) / 2.
  std::unique_ptr<ON_Curve> line(s.IsoCurve(1, .5));
  const ON_NurbsCurve* l = dynamic_cast<const ON_NurbsCurve*>(line.get());
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->IsRational());
  // (1 + kHalfRoot2)/2 is the arc's weight blend .25*1 + .5*kHalfRoot2 + .25*1 at u = .5.
  EXPECT_NEAR(l->Weight(0), (1 + kHalfRoot2) / 2, kTol);
  ON_3dPoint p;
  ASSERT_TRUE(l->GetCV(1, p));
  // Dividing the blended homogeneous top point by that weight gives the arc's midpoint at the top
  // height z = 5.
  ExpectPoint(p, {kHalfRoot2, kHalfRoot2, 5});
}

// Every iso-curve, on both kinds of surface, traces the surface with its own parameter.
struct IsoCase {
  const char* name;
  // Returns the base-class pointer, so NURBS and plane surfaces run through the same test body.
  std::function<std::unique_ptr<ON_Surface>()> make;
};

class IsoCurveTracesSurface : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoCurveTracesSurface, PointAtTIsSurfacePoint) {
  const std::unique_ptr<ON_Surface> s = GetParam().make();
  for (int dir = 0; dir < 2; ++dir) {
    // The fixed parameter c lies in the other direction's domain, sampled at its start, 30 percent
    // along and its end.
    const ON_Interval fixed = s->Domain(1 - dir);
    for (double f : {0.0, 0.3, 1.0}) {
      const double c = fixed.ParameterAt(f);
      std::unique_ptr<ON_Curve> iso(s->IsoCurve(dir, c));
      ASSERT_NE(iso, nullptr);
      // The iso-curve must keep the surface's parameterization exactly, so the same t feeds both
      // PointAt calls.
      EXPECT_EQ(iso->Domain(), s->Domain(dir));
      for (double g : {0.0, 0.45, 1.0}) {
        const double t = s->Domain(dir).ParameterAt(g);
        const ON_3dPoint expected = dir == 0 ? s->PointAt(t, c) : s->PointAt(c, t);
        SCOPED_TRACE(::testing::Message() << "dir " << dir << " c " << c << " t " << t);
        ExpectPoint(iso->PointAt(t), expected, 1e-13);
      }
    }
  }
}

// Domain u = [10,20] over extents [0,1]; v keeps domain [0,1] but its extents become [-1,3]. So
// PointAt(10, 0) = (1,2,3) + 0*(0,1,0) - 1*(0,0,1) = (1,2,2).
std::unique_ptr<ON_Surface> TiltedPlaneSurface() {
  // Plane through (1,2,3) with normal +X: its x axis is +Y and its y axis +Z.
  auto s = std::make_unique<ON_PlaneSurface>(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)));
  s->SetDomain(0, 10, 20);
  s->SetExtents(1, ON_Interval(-1, 3));
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsoCurveTracesSurface,
    ::testing::Values(
        IsoCase{"Bump", [] { return std::unique_ptr<ON_Surface>(new ON_NurbsSurface(Bump())); }},
        IsoCase{"Spline", [] { return std::unique_ptr<ON_Surface>(new ON_NurbsSurface(Spline())); }},
        IsoCase{"Rational",
                [] { return std::unique_ptr<ON_Surface>(new ON_NurbsSurface(QuarterCylinder())); }},
        IsoCase{"PlaneSurface", TiltedPlaneSurface}),
    [](const ::testing::TestParamInfo<IsoCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Plane surfaces

TEST(PlaneSurface, UnitSquareOfThePlaneByDefault) {
  const ON_PlaneSurface s(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)));
  EXPECT_TRUE(s.IsValid());
  for (int dir = 0; dir < 2; ++dir) {
    EXPECT_EQ(s.Domain(dir), ON_Interval(0, 1));
    EXPECT_EQ(s.Extents(dir), ON_Interval(0, 1));
  }
  ExpectPoint(s.PointAt(0, 0), {1, 2, 3});
  // Default extents equal the domain, so (.5, .25) adds .5 along +Y and .25 along +Z to (1,2,3).
  ExpectPoint(s.PointAt(.5, .25), {1, 2.5, 3.25});
  ExpectPoint(s.PointAt(1, 1), {1, 3, 4});
  const ON_PlaneSurface xy;
  EXPECT_TRUE(xy.IsValid());
  ExpectPoint(xy.PointAt(.25, .75), {.25, .75, 0});
}

TEST(PlaneSurface, DomainMapsLinearlyOntoTheExtents) {
  const std::unique_ptr<ON_Surface> s = TiltedPlaneSurface();  // domain [10,20] x [0,1]
  ExpectPoint(s->PointAt(10, 0), {1, 2, 2});
  // u = 15 is the middle of [10,20], so plane x = .5; v = .25 maps to -1 + .25*4 = 0, which leaves
  // z = 3.
  ExpectPoint(s->PointAt(15, .25), {1, 2.5, 3});
  ExpectPoint(s->PointAt(20, 1), {1, 3, 6});
}

TEST(PlaneSurface, SettersRefuseEmptyOrReversedIntervals) {
  ON_PlaneSurface s;
  EXPECT_FALSE(s.SetDomain(0, 1, 1));
  EXPECT_FALSE(s.SetDomain(1, 2, 1));
  // Direction 2 is refused here too, and the checks below show that none of the failed calls
  // changed the intervals.
  EXPECT_FALSE(s.SetDomain(2, 0, 1));
  EXPECT_FALSE(s.SetExtents(0, ON_Interval(3, -3)));
  EXPECT_EQ(s.Domain(0), ON_Interval(0, 1));
  EXPECT_EQ(s.Domain(1), ON_Interval(0, 1));
  EXPECT_EQ(s.Extents(0), ON_Interval(0, 1));
  // Synchronized: the parameter is the plane coordinate.
  EXPECT_TRUE(s.SetExtents(0, ON_Interval(-2, 4), true));
  EXPECT_EQ(s.Domain(0), ON_Interval(-2, 4));
  ExpectPoint(s.PointAt(3, 0), {3, 0, 0});
}

TEST(PlaneSurface, IsoCurvesAreLineCurvesOverTheDomain) {
  const std::unique_ptr<ON_Surface> s = TiltedPlaneSurface();
  std::unique_ptr<ON_Curve> along_u(s->IsoCurve(0, .25));
  const ON_LineCurve* u_line = dynamic_cast<const ON_LineCurve*>(along_u.get());
  ASSERT_NE(u_line, nullptr);
  EXPECT_EQ(u_line->m_dim, 3);
  // The u iso-line at v = .25 maps to plane y = 0, so z stays 3 while y runs from 2 to 3 over the
  // domain [10,20].
  EXPECT_EQ(u_line->m_t, ON_Interval(10, 20));
  ExpectPoint(u_line->m_line.from, {1, 2, 3});
  ExpectPoint(u_line->m_line.to, {1, 3, 3});

  std::unique_ptr<ON_Curve> along_v(s->IsoCurve(1, 15));
  const ON_LineCurve* v_line = dynamic_cast<const ON_LineCurve*>(along_v.get());
  ASSERT_NE(v_line, nullptr);
  EXPECT_EQ(v_line->m_t, ON_Interval(0, 1));
  // The v iso-line at u = 15 is at y = 2.5, and z spans the v extents -1..3 from origin z 3, that
  // is 2 to 6.
  ExpectPoint(v_line->m_line.from, {1, 2.5, 2});
  ExpectPoint(v_line->m_line.to, {1, 2.5, 6});

  EXPECT_EQ(s->IsoCurve(2, 0), nullptr);
  const ON_PlaneSurface invalid(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 0)));
  EXPECT_EQ(invalid.IsoCurve(0, 0), nullptr);
}

TEST(PlaneSurface, NurbsFormIsTheBilinearPatchOfTheCorners) {
  const std::unique_ptr<ON_Surface> s = TiltedPlaneSurface();
  ON_NurbsSurface n;
  // The return value 1 is compared as an integer, not as a boolean.
  ASSERT_EQ(s->GetNurbForm(n), 1);
  EXPECT_EQ(n.Dimension(), 3);
  EXPECT_FALSE(n.IsRational());
  for (int dir = 0; dir < 2; ++dir) {
    EXPECT_EQ(n.Order(dir), 2);
    EXPECT_EQ(n.CVCount(dir), 2);
    EXPECT_EQ(n.Knot(dir, 0), s->Domain(dir).Min());
    EXPECT_EQ(n.Knot(dir, 1), s->Domain(dir).Max());
  }
  // Corners indexed [i][j] match the bilinear control-point grid: i picks the u extent, j the v
  // extent.
  const ON_3dPoint corners[2][2] = {{{1, 2, 2}, {1, 2, 6}}, {{1, 3, 2}, {1, 3, 6}}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      ON_3dPoint p;
      ASSERT_TRUE(n.GetCV(i, j, p));
      ExpectPoint(p, corners[i][j]);
    }
  }
  // Same parameterization.
  ExpectPoint(n.PointAt(12.5, .75), s->PointAt(12.5, .75));

  const ON_PlaneSurface invalid(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 0)));
  ON_NurbsSurface untouched = Bump();
  // A failed conversion returns 0 and leaves the target as it was, so Bump's order 3 survives.
  EXPECT_EQ(invalid.GetNurbForm(untouched), 0);
  EXPECT_EQ(untouched.Order(0), 3);
}

TEST(PlaneSurface, BoxOfTheCornersAndTransforms) {
  std::unique_ptr<ON_Surface> s = TiltedPlaneSurface();
  // Exact for a plane surface: the box of the four corners (1,2,2) and (1,3,6).
  ON_BoundingBox box = s->BoundingBox();
  ExpectPoint(box.m_min, {1, 2, 2});
  ExpectPoint(box.m_max, {1, 3, 6});

  ASSERT_TRUE(s->Translate(ON_3dVector(0, 0, 5)));
  ExpectPoint(static_cast<ON_PlaneSurface*>(s.get())->m_plane.origin, {1, 2, 8});
  ExpectPoint(s->PointAt(15, .25), {1, 2.5, 8});

  // A uniform scale stretches the extents, so every point scales.
  const ON_3dPoint before = s->PointAt(12, .75);
  ASSERT_TRUE(s->Transform(ON_Xform(2.0)));
  ExpectPoint(s->PointAt(12, .75), before * 2.0, 1e-13);
  box = s->BoundingBox();
  ExpectPoint(box.m_min, {2, 4, 14}, 1e-13);
  ExpectPoint(box.m_max, {2, 6, 22}, 1e-13);
  const ON_PlaneSurface* ps = ON_PlaneSurface::Cast(s.get());
  ASSERT_NE(ps, nullptr);
  // The scale goes into the plane and extents; the u domain [10,20] is unchanged.
  EXPECT_EQ(ps->Domain(0), ON_Interval(10, 20));  // the parameterization stays
}

// ---------------------------------------------------------------------------------------------
// Boxes: the control-point hull

struct HullCase {
  const char* name;
  // std::function so the Rational row can be a lambda while the others pass builder functions.
  std::function<ON_NurbsSurface()> make;
  ON_3dPoint min, max;
};

class NurbsSurfaceHullBox : public ::testing::TestWithParam<HullCase> {};

TEST_P(NurbsSurfaceHullBox, BoxesTheEuclideanControlPoints) {
  const ON_NurbsSurface s = GetParam().make();
  const ON_BoundingBox box = s.BoundingBox();
  ASSERT_TRUE(box.IsValid());
  ExpectPoint(box.m_min, GetParam().min);
  ExpectPoint(box.m_max, GetParam().max);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NurbsSurfaceHullBox,
    ::testing::Values(
        // The surface tops out at z = 1 (Bump) and z = 2.5 (Strip); the box does not.
        HullCase{"Bump", Bump, {0, 0, 0}, {2, 2, 4}},
        HullCase{"Strip", Strip, {0, 0, 0}, {10, 2, 5}},
        // Middle weight 1/2 stored as (.5, .5, 2, .5): Euclidean (1, 1, 4).
        HullCase{"Rational",
                 [] {
                   return MakeSurface(true, {0, 0, 1, 1}, {0, 0, 1, 1}, 3, 3, [](int i, int j) {
                     return i == 1 && j == 1 ? ON_4dPoint(.5, .5, 2, .5) : Euclidean(i, j, 0);
                   });
                 },
                 {0, 0, 0},
                 {2, 2, 4}}),
    [](const ::testing::TestParamInfo<HullCase>& info) { return std::string(info.param.name); });

TEST(NurbsSurfaceHullBox, GrowsAGivenBoxAndFailsWithoutPoints) {
  const ON_NurbsSurface s = Bump();
  // With the third argument true the given box is grown: lo = min((-1,1,1), (0,0,0)) = (-1,0,0)
  // and hi = max((1,1,9), (2,2,4)) = (2,2,9).
  double lo[3] = {-1, 1, 1}, hi[3] = {1, 1, 9};
  ASSERT_TRUE(s.GetBBox(lo, hi, true));
  ExpectPoint({lo[0], lo[1], lo[2]}, {-1, 0, 0});
  ExpectPoint({hi[0], hi[1], hi[2]}, {2, 2, 9});
  EXPECT_FALSE(ON_NurbsSurface().BoundingBox().IsValid());
}

// ---------------------------------------------------------------------------------------------
// Control points

TEST(NurbsSurfaceControlPoints, EuclideanHomogeneousAndWeights) {
  ON_NurbsSurface r(3, true, 2, 2, 2, 2);
  // Rational surfaces store the 4d point as given; reading it as 3d divides by w, giving (1,2,3).
  ASSERT_TRUE(r.SetCV(0, 1, ON_4dPoint(2, 4, 6, 2)));
  ON_3dPoint p;
  ON_4dPoint h;
  ASSERT_TRUE(r.GetCV(0, 1, p));
  EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
  ASSERT_TRUE(r.GetCV(0, 1, h));
  EXPECT_EQ(h, ON_4dPoint(2, 4, 6, 2));
  EXPECT_EQ(r.Weight(0, 1), 2.0);
  ASSERT_TRUE(r.SetCV(1, 0, ON_3dPoint(7, 8, 9)));  // Euclidean: weight 1
  EXPECT_EQ(r.Weight(1, 0), 1.0);
  ASSERT_TRUE(r.SetCV(1, 1, ON_4dPoint(1, 1, 1, 0)));
  EXPECT_FALSE(r.GetCV(1, 1, p));  // weight 0 has no Euclidean point

  ON_NurbsSurface n(3, false, 2, 2, 2, 2);
  // A non-rational surface divides by w on the way in, so reading it back gives w = 1.
  ASSERT_TRUE(n.SetCV(0, 0, ON_4dPoint(2, 4, 6, 2)));  // divided by w
  ASSERT_TRUE(n.GetCV(0, 0, h));
  EXPECT_EQ(h, ON_4dPoint(1, 2, 3, 1));
  EXPECT_EQ(n.Weight(0, 0), 1.0);
  // A zero w is reported as failure, yet x, y and z are still stored undivided, as the read below
  // shows.
  EXPECT_FALSE(n.SetCV(0, 1, ON_4dPoint(2, 4, 6, 0)));  // stored raw
  ASSERT_TRUE(n.GetCV(0, 1, p));
  EXPECT_EQ(p, ON_3dPoint(2, 4, 6));

  // Indices outside the counts touch nothing.
  const std::pair<int, int> outside[] = {{2, 0}, {0, 2}, {-1, 0}, {0, -1}};
  for (const auto& ij : outside) {
    EXPECT_FALSE(n.SetCV(ij.first, ij.second, ON_3dPoint(1, 1, 1)));
    EXPECT_FALSE(n.GetCV(ij.first, ij.second, p));
    // Weight signals a bad index with ON_UNSET_VALUE rather than a flag.
    EXPECT_EQ(r.Weight(ij.first, ij.second), ON_UNSET_VALUE);
  }
  // Order 2 with 2 control points gives only 2 knots, so index 2 is past the end.
  EXPECT_FALSE(n.SetKnot(0, 2, 1.0));
  EXPECT_FALSE(ON_NurbsSurface().SetCV(0, 0, ON_3dPoint(1, 1, 1)));
}

// ---------------------------------------------------------------------------------------------
// Kind tests

class DerivedPlaneSurface : public ON_PlaneSurface {};
// Empty subclasses: they exist only to show that Cast accepts derived kinds.
class DerivedNurbsSurface : public ON_NurbsSurface {};

// Cast returns the same pointer for the exact class or a subclass and nullptr for other kinds or
// null input, through both const and non-const overloads.
TEST(SurfaceCast, AcceptsTheKindAndKindsDerivedFromIt) {
  ON_PlaneSurface plane;
  DerivedPlaneSurface derived_plane;
  ON_NurbsSurface nurbs = Bump();
  DerivedNurbsSurface derived_nurbs;
  ON_Geometry* g[4] = {&plane, &derived_plane, &nurbs, &derived_nurbs};

  EXPECT_EQ(ON_PlaneSurface::Cast(g[0]), &plane);
  EXPECT_EQ(ON_PlaneSurface::Cast(g[1]), &derived_plane);
  EXPECT_EQ(ON_PlaneSurface::Cast(g[2]), nullptr);
  EXPECT_EQ(ON_PlaneSurface::Cast(g[3]), nullptr);
  EXPECT_EQ(ON_NurbsSurface::Cast(g[0]), nullptr);
  EXPECT_EQ(ON_NurbsSurface::Cast(g[1]), nullptr);
  EXPECT_EQ(ON_NurbsSurface::Cast(g[2]), &nurbs);
  EXPECT_EQ(ON_NurbsSurface::Cast(g[3]), &derived_nurbs);

  const ON_Geometry* c = &derived_plane;
  EXPECT_EQ(ON_PlaneSurface::Cast(c), &derived_plane);
  EXPECT_EQ(ON_NurbsSurface::Cast(c), nullptr);
  EXPECT_EQ(ON_PlaneSurface::Cast(static_cast<ON_Geometry*>(nullptr)), nullptr);
  EXPECT_EQ(ON_NurbsSurface::Cast(static_cast<const ON_Geometry*>(nullptr)), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Copies and transforms

TEST(NurbsSurfaceCopy, IsDeepAndCompact) {
  // Store a 2 x 3 surface with i varying fastest, then copy it.
  ON_NurbsSurface src(3, false, 2, 3, 2, 3);
  // Overwritten before any SetCV, so the points are written in an i-fastest layout (i*3 + j*6, at
  // most 17 of the 18 allocated doubles).
  src.m_cv_stride[0] = 3;
  src.m_cv_stride[1] = 6;
  const double knots1[4] = {0, 0, 1, 1};
  src.SetKnot(0, 0, 0);
  src.SetKnot(0, 1, 1);
  for (int k = 0; k < 4; ++k) src.SetKnot(1, k, knots1[k]);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) src.SetCV(i, j, ON_3dPoint(10 * i, j, j == 1 ? 5 : 0));

  ON_NurbsSurface copy(src);
  // The copy is re-laid out compactly with j fastest: stride0 = 3 * 3 = 9 and stride1 = 3.
  EXPECT_EQ(copy.m_cv_stride[0], 9);
  EXPECT_EQ(copy.m_cv_stride[1], 3);
  EXPECT_NE(copy.m_cv, src.m_cv);
  EXPECT_NE(copy.m_knot[1], src.m_knot[1]);
  ExpectPoint(copy.PointAt(.5, .5), {5, 1, 2.5});

  ON_NurbsSurface assigned = Bump();
  // Assignment replaces Bump's order-3 layout entirely with the source's.
  assigned = src;
  EXPECT_EQ(assigned.m_cv_stride[0], 9);
  ExpectPoint(assigned.PointAt(.5, .5), {5, 1, 2.5});

  // Changing a copy leaves the original alone.
  copy.SetCV(1, 1, ON_3dPoint(0, 0, 0));
  copy.SetKnot(1, 3, 2.0);
  ON_3dPoint p;
  ASSERT_TRUE(src.GetCV(1, 1, p));
  EXPECT_EQ(p, ON_3dPoint(10, 1, 5));
  EXPECT_EQ(src.Knot(1, 3), 1.0);
  EXPECT_EQ(assigned.Knot(1, 3), 1.0);

  assigned = assigned;  // self-assignment keeps the surface
  ExpectPoint(assigned.PointAt(.5, .5), {5, 1, 2.5});

  ON_NurbsSurface n;
  EXPECT_EQ(src.GetNurbForm(n), 1);
  ExpectPoint(n.PointAt(.5, .5), {5, 1, 2.5});
  EXPECT_NE(n.m_cv, src.m_cv);
  // Converting onto itself must succeed, and the call returns 1.
  EXPECT_EQ(src.GetNurbForm(src), 1);
}

TEST(NurbsSurfaceCopy, MoveTakesTheMemory) {
  ON_NurbsSurface src = Bump();
  const double* cv = src.m_cv;
  ON_NurbsSurface moved(std::move(src));
  EXPECT_EQ(moved.m_cv, cv);
  // The moved-from surface is left empty, with a null array and no control points.
  EXPECT_EQ(src.m_cv, nullptr);
  EXPECT_EQ(src.CVCount(), 0);
  ExpectPoint(moved.PointAt(.5, .5), {1, 1, 1});
  ON_NurbsSurface target = Strip();
  target = std::move(moved);
  EXPECT_EQ(target.m_cv, cv);
  ExpectPoint(target.PointAt(.5, .5), {1, 1, 1});
}

TEST(NurbsSurfaceTransform, TranslateMovesEveryControlPoint) {
  // Taken by value, so each iteration translates its own copy.
  for (ON_NurbsSurface s : {Bump(), QuarterCylinder()}) {
    const ON_NurbsSurface before = s;
    ASSERT_TRUE(s.Translate(ON_3dVector(1, -2, 3)));
    EXPECT_EQ(s.IsRational(), before.IsRational());
    for (int i = 0; i < s.CVCount(0); ++i) {
      for (int j = 0; j < s.CVCount(1); ++j) {
        ON_3dPoint p, q;
        ASSERT_TRUE(s.GetCV(i, j, p));
        ASSERT_TRUE(before.GetCV(i, j, q));
        ExpectPoint(p, q + ON_3dVector(1, -2, 3));
        // Weights must be unchanged, so the rational cylinder moves without changing shape.
        EXPECT_EQ(s.Weight(i, j), before.Weight(i, j));
      }
    }
    ExpectPoint(s.PointAt(.5, .5), before.PointAt(.5, .5) + ON_3dVector(1, -2, 3));
  }
  EXPECT_FALSE(ON_NurbsSurface().Translate(ON_3dVector(1, 0, 0)));
}

TEST(NurbsSurfaceTransform, PerspectiveMakesTheSurfaceRational) {
  ON_NurbsSurface s = Bilinear();
  ON_Xform m = ON_Xform::IdentityTransformation;
  // Sets the w row to 1 + x/2, so points with x != 0 get weights other than 1.
  m[3][0] = 0.5;  // w = 1 + x / 2
  ASSERT_TRUE(s.Transform(m));
  EXPECT_TRUE(s.IsRational());
  // stride1 = 4 shows the control points were widened to homogeneous form.
  EXPECT_EQ(s.m_cv_stride[1], 4);
  ON_3dPoint p;
  // Control point (2,3,4) gets w = 1 + 2/2 = 2 and Euclidean (1, 1.5, 2); control point (0,0) has
  // x = 0 and keeps w = 1.
  ASSERT_TRUE(s.GetCV(1, 1, p));  // (2, 3, 4) with w = 2
  ExpectPoint(p, {1, 1.5, 2});
  EXPECT_EQ(s.Weight(1, 1), 2.0);
  EXPECT_EQ(s.Weight(0, 0), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Periodicity

// Order 3 in u with 5 control points whose last two repeat the first two in every row, uniform
// knots; order 2 in v.
ON_NurbsSurface PeriodicInU() {
  // Uniform knots -1..4; x[3], x[4] and y[3], y[4] repeat entries 0 and 1, so the last order - 1 =
  // 2 control points wrap onto the first two.
  return MakeSurface(false, {-1, 0, 1, 2, 3, 4}, {0, 1}, 3, 2, [](int i, int j) {
    static const double x[5] = {0, 1, 1, 0, 1}, y[5] = {0, 0, 1, 0, 0};
    return Euclidean(x[i], y[i], j);
  });
}

TEST(NurbsSurface, PeriodicNeedsWrappingKnotsAndEveryRowWrapping) {
  ON_NurbsSurface s = PeriodicInU();
  EXPECT_TRUE(s.IsPeriodic(0));
  EXPECT_FALSE(s.IsPeriodic(1));  // order 2
  EXPECT_FALSE(s.IsPeriodic(2));
  EXPECT_FALSE(Bump().IsPeriodic(0));  // clamped
  // The first row still wraps, the second no longer does.
  s.SetCV(4, 1, ON_3dPoint(1, 0, 1.5));
  EXPECT_FALSE(s.IsPeriodic(0));
  s = PeriodicInU();
  // The final knot step becomes .5 while the first is 1.
  s.SetKnot(0, 5, 4.5);  // the last knot step no longer matches the first
  EXPECT_FALSE(s.IsPeriodic(0));
}

}  // namespace
