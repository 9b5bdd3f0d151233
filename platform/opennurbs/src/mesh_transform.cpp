// Mesh transformation.
#include "opennurbs_mesh.h"

#include <cmath>

namespace {

// Coordinates that single precision cannot carry to a useful resolution.
struct VertexBox {
  // lo and hi are placeholders only: while empty is true, the first Add overwrites both, so a mesh
  // far from the origin never gets a box that wrongly includes zero.
  double lo[3] = {0.0, 0.0, 0.0};
  double hi[3] = {0.0, 0.0, 0.0};
  bool empty = true;

  void Add(const ON_3dPoint& p) {
    for (int i = 0; i < 3; ++i) {
      if (empty || p[i] < lo[i]) lo[i] = p[i];
      if (empty || p[i] > hi[i]) hi[i] = p[i];
    }
    empty = false;
  }

  // An empty box never asks for doubles.
  bool BeyondSinglePrecision() const {
    if (empty) return false;
    for (int i = 0; i < 3; ++i) {
      // True when an axis lies wholly at or beyond 131072 on one side of zero. For example, x in
      // [200000, 300000] trips the first test, while x in [-5, 300000] does not.
      if (lo[i] >= 131072.0 || hi[i] <= -131072.0) return true;
      // Any extreme at or beyond 1048576 in magnitude also needs doubles, even when the range
      // straddles zero.
      if (std::fabs(lo[i]) >= 1048576.0 || std::fabs(hi[i]) >= 1048576.0) return true;
    }
    return false;
  }
};

}  // namespace

bool ON_Mesh::Transform(const ON_Xform& xform) {
  const int n = m_V.Count();
  // An empty mesh returns false, and neither its normals nor its topology are touched.
  if (n <= 0) return false;

  const double det = xform.Determinant();
  // When doubles are already synchronized, the size test below is skipped and the double path is
  // taken directly.
  bool doubles = HasSynchronizedDoubleAndSinglePrecisionVertices();

  if (!doubles) {
    // Keep double positions when the coordinates before or after are too large for floats.
    VertexBox before, after;
    for (int i = 0; i < n; ++i) {
      const ON_3dPoint p(m_V[i]);
      before.Add(p);
      // The box after the transform is built from the float positions widened to double, the same
      // input the float path would use.
      after.Add(xform * p);
    }
    if (before.BeyondSinglePrecision() || after.BeyondSinglePrecision()) {
      // m_dV is filled from the untransformed floats so that the double loop below transforms it
      // together with m_V.
      m_dV.SetCapacity(static_cast<size_t>(n));
      m_dV.SetCount(n);
      for (int i = 0; i < n; ++i) m_dV[i] = ON_3dPoint(m_V[i]);
      doubles = true;
    }
  }

  if (doubles) {
    for (int i = 0; i < n; ++i) {
      // The double position is transformed first, and the float is then rounded from it, so both
      // stay in step.
      m_dV[i] = xform * m_dV[i];
      m_V[i] = ON_3fPoint(m_dV[i]);
    }
  } else {
    for (int i = 0; i < n; ++i) m_V[i] = ON_3fPoint(xform * ON_3dPoint(m_V[i]));
    // A double array of the right length is still transformed, so it does not keep the old
    // positions.
    if (m_dV.Count() == n)
      for (int i = 0; i < n; ++i) m_dV[i] = xform * m_dV[i];
  }

  if (HasVertexNormals()) {
    // The determinant is that of the full xform. Only an exact zero takes the ComputeVertexNormals
    // route; any other value, however small, goes through the cofactors.
    if (det == 0.0) {
      ComputeVertexNormals();
    } else {
      // Cofactor matrix of the 3x3 part: det * inverse transpose. Using it directly keeps
      // normals consistent with the unchanged face winding when det < 0.
      const double(*m)[4] = xform.m_xform;
      double c[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
          // Cyclic indices give each cofactor with its sign built in. For example, c[0][0] =
          // m[1][1]*m[2][2] - m[1][2]*m[2][1], and c[0][1] = m[1][2]*m[2][0] - m[1][0]*m[2][2].
          c[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
        }
      for (int i = 0; i < n; ++i) {
        const ON_3fVector& v = m_N[i];
        ON_3dVector w(c[0][0] * v.x + c[0][1] * v.y + c[0][2] * v.z,
                      c[1][0] * v.x + c[1][1] * v.y + c[1][2] * v.z,
                      c[2][0] * v.x + c[2][1] * v.y + c[2][2] * v.z);
        // Unitize removes the determinant's scale factor that the cofactor product carries.
        w.Unitize();
        m_N[i] = ON_3fVector(w);
      }
    }
  }
  // Face normals are recomputed, not transformed.
  if (HasFaceNormals()) ComputeFaceNormals();

  // This uses a tolerance, whereas the normal branch above tests for exact zero, so a nearly
  // singular map keeps transformed normals but still loses its topology.
  if (std::fabs(det) <= ON_ZERO_TOLERANCE) DestroyTopology();
  return true;
}
