/*
 * Checks ON_Interval, ON_Line, ON_Polyline and ON_LineCurve, and the defaults of the ON_Curve base
 * class, through their public calls. A line curve is parameterized by length unless it is zero
 * length or too short. The table-driven cases compare domains and order-two NURBS forms on the
 * 3-4-5 line, whose length of 5 keeps the expected numbers exact. A subclass whose evaluation
 * always fails reaches the base class fallbacks: unset points, no NURBS form and an invalid
 * bounding box.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "opennurbs.h"

namespace {

// The default tolerance of 1e-12 covers points computed through division by the line length.
void ExpectPointNear(const ON_3dPoint& actual, const ON_3dPoint& expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

TEST(Interval, EndsInEitherOrderAndTheEmptyInterval) {
  // A default interval is empty and invalid, and its ends are ON_UNSET_VALUE.
  const ON_Interval empty;
  EXPECT_TRUE(empty.IsEmptyInterval());
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty, ON_Interval::EmptyInterval);
  EXPECT_EQ(empty[0], ON_UNSET_VALUE);

  // A decreasing interval is valid; Length is the signed 1 - 5 = -4, while Min and Max sort the
  // ends.
  const ON_Interval down(5.0, 1.0);
  EXPECT_TRUE(down.IsValid());
  EXPECT_TRUE(down.IsDecreasing());
  EXPECT_FALSE(down.IsIncreasing());
  EXPECT_EQ(down.Min(), 1.0);
  EXPECT_EQ(down.Max(), 5.0);
  EXPECT_EQ(down.Length(), -4.0);
  EXPECT_EQ(down.Mid(), 3.0);
  EXPECT_TRUE(down.Includes(1.0));
  EXPECT_FALSE(down.Includes(5.5));

  const ON_Interval up(2.0, 6.0);
  // ParameterAt(0.25) = 2 + 0.25 * 4 = 3, and NormalizedParameterAt(5) = (5 - 2) / 4 = 0.75.
  EXPECT_EQ(up.ParameterAt(0.25), 3.0);
  EXPECT_EQ(up.NormalizedParameterAt(5.0), 0.75);
  // A zero-length interval gives the unset value rather than dividing by zero.
  EXPECT_EQ(ON_Interval(1.0, 1.0).NormalizedParameterAt(1.0), ON_UNSET_VALUE);
  EXPECT_FALSE(ON_Interval(0.0, INFINITY).IsValid());
}

TEST(Line, DefaultAtOriginEvaluationAndTransform) {
  const ON_Line zero;
  EXPECT_EQ(zero.from, ON_3dPoint::Origin);
  EXPECT_EQ(zero.to, ON_3dPoint::Origin);
  // A line from a point to the same point is invalid.
  EXPECT_FALSE(zero.IsValid());

  ON_Line line(ON_3dPoint(1.0, 2.0, 3.0), ON_3dPoint(4.0, -2.0, 3.0));
  EXPECT_TRUE(line.IsValid());
  // The direction (3,-4,0) has length 5.
  EXPECT_EQ(line.Length(), 5.0);
  EXPECT_EQ(line.Direction(), ON_3dVector(3.0, -4.0, 0.0));
  EXPECT_EQ(line.PointAt(0.0), line.from);
  EXPECT_EQ(line.PointAt(1.0), line.to);
  EXPECT_EQ(line.PointAt(0.5), ON_3dPoint(2.5, 0.0, 3.0));
  // PointAt does not clamp: t = 2 gives (1,2,3) + 2 * (3,-4,0) = (7,-6,3).
  EXPECT_EQ(line.PointAt(2.0), ON_3dPoint(7.0, -6.0, 3.0));  // beyond the end

  // The box sorts each coordinate, so y runs from -2 to 2.
  const ON_BoundingBox box = line.BoundingBox();
  EXPECT_EQ(box.m_min, ON_3dPoint(1.0, -2.0, 3.0));
  EXPECT_EQ(box.m_max, ON_3dPoint(4.0, 2.0, 3.0));

  EXPECT_TRUE(line.Transform(ON_Xform::TranslationTransformation(1.0, 1.0, -3.0)));
  EXPECT_EQ(line.from, ON_3dPoint(2.0, 3.0, 0.0));
  EXPECT_EQ(line.to, ON_3dPoint(5.0, -1.0, 0.0));
}

TEST(Polyline, CountsLengthClosureAndTheArraysEmptyAndDestroy) {
  ON_Polyline square;
  for (const ON_3dPoint& p : {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 2, 0),
                              ON_3dPoint(0, 2, 0), ON_3dPoint(0, 0, 0)})
    square.Append(p);
  // Five points make four segments of length 2 each, 8 in all.
  EXPECT_EQ(square.PointCount(), 5);
  EXPECT_EQ(square.SegmentCount(), 4);
  EXPECT_EQ(square.Length(), 8.0);
  EXPECT_TRUE(square.IsClosed());
  EXPECT_TRUE(square.IsValid());

  ON_Polyline there_and_back;  // three points, last on first: too few to be closed
  there_and_back.Append(ON_3dPoint(0, 0, 0));
  there_and_back.Append(ON_3dPoint(1, 0, 0));
  there_and_back.Append(ON_3dPoint(0, 0, 0));
  EXPECT_FALSE(there_and_back.IsClosed());

  ON_Polyline open = square;
  // The last point is 0.001 from the first: not closed exactly, but closed within 0.01.
  open[4] = ON_3dPoint(0.0, 0.001, 0.0);
  EXPECT_FALSE(open.IsClosed());
  EXPECT_TRUE(open.IsClosed(0.01));

  ON_Polyline repeated = square;
  // Two equal consecutive points make the polyline invalid.
  repeated[2] = repeated[1];
  EXPECT_FALSE(repeated.IsValid());

  // Empty keeps the capacity, while Destroy below frees the block.
  const int capacity = square.Capacity();
  square.Empty();
  EXPECT_EQ(square.PointCount(), 0);
  EXPECT_EQ(square.SegmentCount(), 0);
  EXPECT_EQ(square.Capacity(), capacity);
  EXPECT_EQ(square.Length(), 0.0);
  square.Append(ON_3dPoint(1, 1, 1));
  // A single point has zero segments.
  EXPECT_EQ(square.SegmentCount(), 0);
  square.Destroy();
  EXPECT_EQ(square.Capacity(), 0);
  EXPECT_EQ(square.Array(), nullptr);
}

// The two endpoints of a line and the domain its curve is expected to get.
struct LineDomainCase {
  ON_3dPoint from, to;
  double t0, t1;
};

class LineCurveDomain : public ::testing::TestWithParam<LineDomainCase> {};

// Both constructors must give the same domain: [0, length] for a line of usable length, [0, 1]
// otherwise.
TEST_P(LineCurveDomain, LengthParameterizesTheLine) {
  const LineDomainCase& c = GetParam();
  const ON_LineCurve from_line(ON_Line(c.from, c.to));
  const ON_LineCurve from_points(c.from, c.to);
  for (const ON_LineCurve* curve : {&from_line, &from_points}) {
    EXPECT_EQ(curve->Domain(), ON_Interval(c.t0, c.t1));
    EXPECT_EQ(curve->Dimension(), 3);
    EXPECT_EQ(curve->PointAtStart(), c.from);
    EXPECT_EQ(curve->PointAtEnd(), c.to);
  }
}

// The line of length 1e-10 falls within tolerance and gets [0, 1], like the zero-length line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineCurveDomain,
    ::testing::Values(LineDomainCase{{0, 0, 0}, {3, 4, 0}, 0.0, 5.0},
                      LineDomainCase{{1, 1, 1}, {1, 1, 3}, 0.0, 2.0},
                      LineDomainCase{{1, 2, 3}, {1, 2, 3}, 0.0, 1.0},        // zero length
                      LineDomainCase{{0, 0, 0}, {1e-10, 0, 0}, 0.0, 1.0}));  // within tolerance

TEST(LineCurve, DefaultEvaluationValidityAndTransform) {
  const ON_LineCurve empty;
  EXPECT_EQ(empty.Domain(), ON_Interval(0.0, 1.0));
  EXPECT_EQ(empty.Dimension(), 3);
  // A default line curve has the domain [0, 1], but it is invalid because its ends coincide.
  EXPECT_FALSE(empty.IsValid());  // from == to

  ON_LineCurve curve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)));
  EXPECT_TRUE(curve.IsValid());
  // On the length-5 line, t = 2.5 is halfway, at (1.5, 2, 0); t = 10 extrapolates to twice the
  // line, at (6, 8, 0).
  ExpectPointNear(curve.PointAt(2.5), ON_3dPoint(1.5, 2.0, 0.0));
  ExpectPointNear(curve.PointAt(10.0), ON_3dPoint(6.0, 8.0, 0.0));
  EXPECT_EQ(curve.PointAt(ON_UNSET_VALUE), ON_3dPoint::UnsetPoint);

  const ON_LineCurve reparameterized(curve.m_line, 10.0, 20.0);
  // On the domain [10, 20], t = 12 is a fifth of the way: 0.2 * (3,4,0) = (0.6, 0.8, 0).
  ExpectPointNear(reparameterized.PointAt(12.0), ON_3dPoint(0.6, 0.8, 0.0));
  // A decreasing or empty domain makes the curve invalid.
  EXPECT_FALSE(ON_LineCurve(curve.m_line, 2.0, 1.0).IsValid());
  EXPECT_FALSE(ON_LineCurve(curve.m_line, 1.0, 1.0).IsValid());
  // SetDomain refuses an empty domain and keeps [0, 5].
  EXPECT_FALSE(curve.SetDomain(3.0, 3.0));
  EXPECT_EQ(curve.Domain(), ON_Interval(0.0, 5.0));

  // Translation moves both ends and keeps the domain.
  EXPECT_TRUE(curve.Translate(ON_3dVector(0, 0, 7)));
  EXPECT_EQ(curve.m_line.from, ON_3dPoint(0, 0, 7));
  EXPECT_EQ(curve.m_line.to, ON_3dPoint(3, 4, 7));
  EXPECT_EQ(curve.Domain(), ON_Interval(0.0, 5.0));
  const ON_BoundingBox box = curve.BoundingBox();
  EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 7));
  EXPECT_EQ(box.m_max, ON_3dPoint(3, 4, 7));

  // The duplicate is independent of the source and is deleted by the caller.
  ON_Curve* copy = curve.DuplicateCurve();
  curve.m_line.to = ON_3dPoint(9, 9, 9);
  EXPECT_EQ(copy->PointAtEnd(), ON_3dPoint(3, 4, 7));
  delete copy;
}

struct LineNurbsCase {
  double t0, t1;         // line curve domain (3-4-5 line)
  bool has_subdomain;
  double s0, s1;         // subdomain
  // The value GetNurbForm must return: 1 on success, 0 when the domain or subdomain cannot be
  // used.
  int rc;
  double k0, k1;         // knots of the result
  ON_3dPoint cv0, cv1;
};

class LineCurveNurbForm : public ::testing::TestWithParam<LineNurbsCase> {};

TEST_P(LineCurveNurbForm, OrderTwoWithTheDomainAsKnots) {
  const LineNurbsCase& c = GetParam();
  const ON_LineCurve line(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)), c.t0, c.t1);
  const ON_Interval subdomain(c.s0, c.s1);
  ON_NurbsCurve nurbs;
  // Even when it returns 0, the result must be an order-two, non-rational curve with two knots and
  // two CVs.
  EXPECT_EQ(line.GetNurbForm(nurbs, 0.0, c.has_subdomain ? &subdomain : nullptr), c.rc);
  EXPECT_EQ(nurbs.Dimension(), 3);
  EXPECT_FALSE(nurbs.IsRational());
  EXPECT_EQ(nurbs.Order(), 2);
  EXPECT_EQ(nurbs.CVCount(), 2);
  EXPECT_EQ(nurbs.KnotCount(), 2);
  EXPECT_EQ(nurbs.Knot(0), c.k0);
  EXPECT_EQ(nurbs.Knot(1), c.k1);
  ON_3dPoint p;
  ASSERT_TRUE(nurbs.GetCV(0, p));
  ExpectPointNear(p, c.cv0);
  ASSERT_TRUE(nurbs.GetCV(1, p));
  ExpectPointNear(p, c.cv1);
  // Only on success do the knots match the curve's own parameters, so only then are points at
  // equal t compared.
  if (c.rc == 1) {
    // Same parameterization as the line curve.
    const double t = 0.3 * c.k0 + 0.7 * c.k1;
    ExpectPointNear(nurbs.PointAt(t), line.PointAt(t));
  }
}

// Subdomain [1, 2] puts the CVs at 1/5 and 2/5 of (3,4,0); [-3, 2.5] is clipped to [0, 2.5]; [6,
// 7] lies outside and returns 0 with the whole line; the decreasing and empty domains return 0
// with knots 0,5 and 0,1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineCurveNurbForm,
    ::testing::Values(
        LineNurbsCase{0, 5, false, 0, 0, 1, 0, 5, {0, 0, 0}, {3, 4, 0}},
        LineNurbsCase{0, 5, true, 1, 2, 1, 1, 2, {0.6, 0.8, 0}, {1.2, 1.6, 0}},
        LineNurbsCase{0, 5, true, -3, 2.5, 1, 0, 2.5, {0, 0, 0}, {1.5, 2, 0}},  // clipped
        LineNurbsCase{0, 5, true, 6, 7, 0, 0, 5, {0, 0, 0}, {3, 4, 0}},         // outside
        LineNurbsCase{5, 0, false, 0, 0, 0, 0, 5, {3, 4, 0}, {0, 0, 0}},        // decreasing
        LineNurbsCase{2, 2, false, 0, 0, 0, 0, 1, {0, 0, 0}, {3, 4, 0}}));      // empty

TEST(LineCurve, ZeroLengthLineHasANurbForm) {
  const ON_3dPoint p(1, 2, 3);
  const ON_LineCurve line(p, p);
  ON_NurbsCurve nurbs;
  // A zero-length line still gives a NURBS form, with return value 1, domain [0, 1] and both CVs
  // at the point.
  EXPECT_EQ(line.GetNurbForm(nurbs), 1);
  EXPECT_EQ(nurbs.Domain(), ON_Interval(0.0, 1.0));
  ON_3dPoint a, b;
  ASSERT_TRUE(nurbs.GetCV(0, a));
  ASSERT_TRUE(nurbs.GetCV(1, b));
  EXPECT_EQ(a, p);
  EXPECT_EQ(b, p);
}

// A curve whose evaluation always fails, to reach the base class behaviour.
class BrokenCurve : public ON_Curve {
public:
  // Invalid, with EvPoint always failing, so the calls below reach the ON_Curve base versions.
  bool IsValid(ON_TextLog*) const override { return false; }
  ON_Curve* DuplicateCurve() const override { return new BrokenCurve(*this); }
  int Dimension() const override { return 3; }
  ON_Interval Domain() const override { return ON_Interval(0.0, 1.0); }
  bool EvPoint(double, ON_3dPoint&) const override { return false; }
};

TEST(Curve, BaseGivesUnsetPointsAndNoNurbForm) {
  const BrokenCurve curve;
  // When EvPoint fails, the base PointAt, PointAtStart and PointAtEnd return UnsetPoint.
  EXPECT_EQ(curve.PointAt(0.5), ON_3dPoint::UnsetPoint);
  EXPECT_EQ(curve.PointAtStart(), ON_3dPoint::UnsetPoint);
  EXPECT_EQ(curve.PointAtEnd(), ON_3dPoint::UnsetPoint);
  ON_NurbsCurve nurbs;
  // The base class gives no NURBS form (0), is not periodic and has an invalid bounding box.
  EXPECT_EQ(curve.GetNurbForm(nurbs), 0);
  EXPECT_FALSE(curve.IsPeriodic());
  EXPECT_FALSE(curve.BoundingBox().IsValid());
}

}  // namespace
