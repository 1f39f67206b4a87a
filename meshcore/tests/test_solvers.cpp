// The linear solvers against numpy's solutions of the same systems
// (tests/data/solver_reference.py), plus their failure paths.
#include "LinearSolvers.h"
#include "Utility.h"

#include <gtest/gtest.h>
#include <testkit/Fixtures.h>
#include <testkit/GrdRecorder.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using grd::CMatrix;
using grd::CVector;

namespace {

struct Case {
    CMatrix K, F;
    CVector b, x, d, w;
};

std::vector<double> ReadRow(std::istream& in) {
    std::string line;
    std::getline(in, line);
    std::istringstream s(line);
    std::vector<double> values;
    for (double v; s >> v;)
        values.push_back(v);
    return values;
}

CVector ToVector(const std::vector<double>& values) {
    CVector v(static_cast<int>(values.size()));
    for (int i = 0; i < v.Count(); ++i)
        v[i] = values[i];
    return v;
}

void ReadMatrix(std::istream& in, int rows, int cols, CMatrix& A) {
    A.Resize(rows, cols);
    for (int i = 0; i < rows; ++i) {
        std::vector<double> r = ReadRow(in);
        for (int j = 0; j < cols; ++j)
            A(i, j) = r.at(j);
    }
}

const std::map<std::string, Case>& References() {
    static const std::map<std::string, Case> cases = [] {
        std::map<std::string, Case> all;
        std::ifstream in(testkit::DataPath("solver_reference.txt"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream head(line);
            std::string word, name;
            int n = 0, m = 0;
            head >> word >> name >> n >> m;
            Case& c = all[name];
            if (name == "lsq") {
                ReadMatrix(in, m, n, c.K);
            } else {
                ReadMatrix(in, n, n, c.K);
                ReadMatrix(in, m, n, c.F);
            }
            c.b = ToVector(ReadRow(in));
            c.x = ToVector(ReadRow(in));
            c.d = ToVector(ReadRow(in));
            if (name != "lsq")
                c.w = ToVector(ReadRow(in));
        }
        return all;
    }();
    return cases;
}

const Case& Ref(const std::string& name) {
    auto it = References().find(name);
    EXPECT_NE(it, References().end()) << name;
    return it->second;
}

void ExpectClose(const CVector& actual, const CVector& expected, double tolerance, const std::string& what) {
    ASSERT_EQ(actual.Count(), expected.Count()) << what;
    double scale = 0;
    for (int i = 0; i < expected.Count(); ++i)
        scale = std::max(scale, std::fabs(expected[i]));
    for (int i = 0; i < expected.Count(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(scale, 1.0)) << what << " [" << i << "]";
}

TEST(Solvers, ReferenceFileIsComplete) {
    EXPECT_EQ(References().size(), 7u);
}

TEST(Solvers, CholeskyOnPositiveDefiniteAndRefusalOtherwise) {
    const Case& spd = Ref("spd");
    CMatrix L(spd.K);
    ASSERT_TRUE(grd::CholeskyDecompose(L));
    // The upper triangle is left as it was.
    EXPECT_EQ(L(0, 5), spd.K(0, 5));
    CVector b(spd.b);
    ASSERT_TRUE(grd::CholeskySolve(L, b));
    ExpectClose(b, spd.x, 1e-12, "cholesky");

    for (const char* name : {"indefinite", "singular"}) {
        CMatrix A(Ref(name).K);
        EXPECT_FALSE(grd::CholeskyDecompose(A)) << name;
    }
    // A zero or negative first pivot fails at once, however well scaled the rest is.
    for (double pivot : {0.0, -1.0}) {
        CMatrix A(2, 2);
        A(0, 0) = pivot;
        A(1, 1) = 1;
        EXPECT_FALSE(grd::CholeskyDecompose(A)) << pivot;
    }
    CMatrix zeroDiagonal(2, 2);
    CVector rhs(2);
    EXPECT_FALSE(grd::CholeskySolve(zeroDiagonal, rhs));
}

TEST(Solvers, LDLSolvesDefiniteAndIndefiniteSystems) {
    for (const char* name : {"spd", "indefinite"}) {
        const Case& c = Ref(name);
        CMatrix LD(c.K);
        ASSERT_TRUE(grd::LDLDecompose(LD)) << name;
        CVector b(c.b);
        grd::LDLSolve(LD, b);
        ExpectClose(b, c.x, 1e-11, name);

        CMatrix B(c.K.Rows(), 2);
        grd::SetColumn(c.b, 0, B);
        grd::SetColumn(c.b, 1, B);
        grd::LDLSolveMatrix(LD, B);
        CVector column;
        grd::GetColumn(B, 1, column);
        ExpectClose(column, c.x, 1e-11, std::string(name) + " matrix");
    }
    CMatrix singular(2, 2);
    singular.Fill(1.0); // the second pivot is 0
    EXPECT_FALSE(grd::LDLDecompose(singular));
}

TEST(Solvers, LeastSquaresQR) {
    const Case& c = Ref("lsq");
    CMatrix A(c.K);
    CVector b(c.b);
    CVector x(A.Cols());
    ASSERT_TRUE(grd::LeastSquaresQR(A, x, b));
    ExpectClose(x, c.x, 1e-12, "solution");
    ExpectClose(b, c.d, 1e-12, "residual");

    CMatrix zeroColumn(c.K);
    for (int i = 0; i < zeroColumn.Rows(); ++i)
        zeroColumn(i, 1) = 0;
    CVector b2(c.b);
    EXPECT_FALSE(grd::LeastSquaresQR(zeroColumn, x, b2));
}

TEST(Solvers, JacobiEigenMatchesTheSpectrum) {
    for (const char* name : {"spd", "indefinite", "singular", "bordered_linear", "bordered_distance"}) {
        const Case& c = Ref(name);
        CMatrix V(c.K);
        // Only the upper triangle is read: spoil the lower one.
        for (int i = 0; i < V.Rows(); ++i)
            for (int j = 0; j < i; ++j)
                V(i, j) = 1e6;
        CVector w;
        ASSERT_TRUE(grd::JacobiEigen(V, w, nullptr)) << name;
        ExpectClose(w, c.w, 1e-12, name);
        // Each column is a unit eigenvector of K for its value.
        for (int k = 0; k < V.Cols(); ++k) {
            CVector v, Kv;
            grd::GetColumn(V, k, v);
            grd::Multiply(c.K, v, Kv);
            EXPECT_NEAR(grd::Norm2(v), 1.0, 1e-12) << name;
            for (int i = 0; i < v.Count(); ++i)
                EXPECT_NEAR(Kv[i], w[k] * v[i], 1e-10 * std::fabs(c.w[0])) << name << " k=" << k;
        }
    }
}

TEST(Solvers, JacobiEigenOfADiagonalMatrixSortsByMagnitude) {
    CMatrix A(4, 4);
    const double diagonal[] = {1, -3, 3, 0.5};
    for (int i = 0; i < 4; ++i)
        A(i, i) = diagonal[i];
    CVector w;
    ASSERT_TRUE(grd::JacobiEigen(A, w, nullptr));
    // Equal magnitudes: the later value goes in front.
    const double expected[] = {3, -3, 1, 0.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w[i], expected[i]);
    EXPECT_EQ(A(2, 0), 1.0); // the eigenvector of 3 is e2
    EXPECT_EQ(A(1, 1), 1.0);
}

// Systems of several hundred rows take the reduction to tridiagonal form:
// a matrix of known eigenpairs (random orthonormal vectors, values of both
// signs, a repeated one and a null space) must come back as Jacobi would
// give it, and its pseudo-inverse solve must drop exactly the null space.
TEST(Solvers, LargeSymmetricEigenMatchesAKnownSpectrum) {
    const int n = 300;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    CMatrix Q(n, n); // rows: orthonormal vectors by modified Gram-Schmidt
    for (int k = 0; k < n; ++k) {
        double* q = Q.Row(k);
        for (int i = 0; i < n; ++i)
            q[i] = u(random);
        for (int j = 0; j < k; ++j) {
            const double* p = Q.Row(j);
            double dot = 0;
            for (int i = 0; i < n; ++i)
                dot += p[i] * q[i];
            for (int i = 0; i < n; ++i)
                q[i] -= dot * p[i];
        }
        double norm = 0;
        for (int i = 0; i < n; ++i)
            norm += q[i] * q[i];
        for (int i = 0; i < n; ++i)
            q[i] /= std::sqrt(norm);
    }
    std::vector<double> lambda(n);
    for (int k = 0; k < n; ++k)
        lambda[k] = k < 20 ? 0.0 : k < 25 ? 4.5 : (k % 2 ? -1.0 : 1.0) * (0.5 + k);
    CMatrix K(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += lambda[k] * Q(k, i) * Q(k, j);
            K(i, j) = K(j, i) = sum;
        }
    CMatrix V(K);
    for (int i = 0; i < n; ++i) // only the upper triangle is read
        for (int j = 0; j < i; ++j)
            V(i, j) = 1e6;
    CVector w;
    ASSERT_TRUE(grd::JacobiEigen(V, w, nullptr));
    std::vector<double> sorted(lambda);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](double a, double b) { return std::fabs(a) > std::fabs(b); });
    const double top = std::fabs(sorted[0]);
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(std::fabs(w[k]), std::fabs(sorted[k]), 1e-10 * top) << "k=" << k;
        CVector v, Kv;
        grd::GetColumn(V, k, v);
        grd::Multiply(K, v, Kv);
        EXPECT_NEAR(grd::Norm2(v), 1.0, 1e-12) << "k=" << k;
        double worst = 0;
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::fabs(Kv[i] - w[k] * v[i]));
        EXPECT_LT(worst, 1e-10 * top) << "k=" << k;
    }
    // b inside the range plus a part in the null space: A+ b recovers the
    // preimage in the range and drops the rest.
    CVector b(n), expected(n);
    for (int k = 20; k < n; ++k) {
        const double c = u(random);
        for (int i = 0; i < n; ++i) {
            b[i] += c * Q(k, i);
            expected[i] += c / lambda[k] * Q(k, i);
        }
    }
    for (int i = 0; i < n; ++i)
        b[i] += 0.25 * Q(3, i);
    CVector x;
    ASSERT_TRUE(grd::SolvePseudoInverse(K, b, x));
    ExpectClose(x, expected, 1e-10, "pseudo-inverse over the null space");
}

TEST(Solvers, PseudoInverse) {
    for (const char* name : {"spd", "indefinite", "singular"}) {
        const Case& c = Ref(name);
        CVector x;
        ASSERT_TRUE(grd::SolvePseudoInverse(c.K, c.b, x)) << name;
        ExpectClose(x, c.x, 1e-11, name);
        // The solution may be written over the right-hand side.
        CVector same(c.b);
        ASSERT_TRUE(grd::SolvePseudoInverse(c.K, same, same));
        ExpectClose(same, c.x, 1e-11, std::string(name) + " in place");
    }
    CMatrix zero(3, 3);
    CVector b(3);
    b.Fill(1);
    CVector x;
    ASSERT_TRUE(grd::SolvePseudoInverse(zero, b, x));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(x[i], 0.0);
}

TEST(Solvers, ConstrainedSystems) {
    // Both solvers on every bordered reference: a covariance with constant
    // and linear drift, and minus the distances (definite only on F's null space).
    for (const char* name : {"bordered_constant", "bordered_linear", "bordered_distance"}) {
        const Case& c = Ref(name);
        CVector x(c.K.Rows()), d;
        ASSERT_TRUE(grd::SolveConstrained(c.K, c.F, c.b, x, d, nullptr)) << name;
        ExpectClose(x, c.x, 1e-8, std::string(name) + " x");
        ExpectClose(d, c.d, 1e-8, std::string(name) + " d");
        CVector xe, de;
        ASSERT_TRUE(grd::SolveConstrainedEigen(c.K, c.F, c.b, xe, de, nullptr)) << name;
        ExpectClose(xe, c.x, 1e-10, std::string(name) + " eigen x");
        ExpectClose(de, c.d, 1e-10, std::string(name) + " eigen d");
    }
}

// The direct solver shifts K by c f f^T (f the first drift row): the result
// is the constrained solution for every shift that leaves the shifted matrix
// positive definite, and a refusal otherwise.
TEST(Solvers, ShiftedCholeskySolvesTheConstrainedSystems) {
    auto largest = [](const CMatrix& K) {
        double c = 0;
        for (int i = 0; i < K.Rows(); ++i)
            for (int j = 0; j < K.Cols(); ++j)
                c = std::max(c, std::fabs(K(i, j)));
        return c;
    };
    struct Row {
        const char* name;
        double shiftPerLargest; // the shift in units of the largest |K|
        bool solves;
    };
    const Row rows[] = {
        {"bordered_constant", 0, true}, // a covariance already
        {"bordered_constant", 3, true},  {"bordered_linear", 0, true},       {"bordered_linear", 1, true},
        {"bordered_distance", 0, false}, // minus the distances: a zero diagonal
        {"bordered_distance", 2, true},  {"bordered_constant", -0.5, false}, // pushed below definiteness
    };
    grd::ShiftedWorkspace work; // shared by all rows, as by the systems of one run
    for (const Row& row : rows) {
        const Case& c = Ref(row.name);
        const std::string what = std::string(row.name) + " shift " + std::to_string(row.shiftPerLargest);
        CVector x, d;
        const bool solved =
            grd::SolveConstrainedShifted(c.K, c.F, c.b, row.shiftPerLargest * largest(c.K), x, d, work);
        ASSERT_EQ(solved, row.solves) << what;
        if (!solved)
            continue;
        ExpectClose(x, c.x, 1e-10, what + " x");
        ExpectClose(d, c.d, 1e-10, what + " d");
    }
    // Equal drift rows leave the Schur complement singular.
    const Case& c = Ref("bordered_constant");
    CMatrix F(2, c.K.Rows());
    F.Fill(1.0);
    CVector x, d;
    EXPECT_FALSE(grd::SolveConstrainedShifted(c.K, F, c.b, 0, x, d, work));
}

TEST(Solvers, ConstrainedWithDependentDriftRows) {
    // Two equal drift rows: F F^T is singular, so the iterative solver gives
    // up before iterating; the eigen path never factorises F F^T.
    const Case& c = Ref("bordered_constant");
    CMatrix F(2, c.K.Rows());
    F.Fill(1.0);
    CVector x(c.K.Rows()), d;
    EXPECT_FALSE(grd::SolveConstrained(c.K, F, c.b, x, d, nullptr));
    CVector xe, de;
    ASSERT_TRUE(grd::SolveConstrainedEigen(c.K, F, c.b, xe, de, nullptr));
    ExpectClose(xe, c.x, 1e-9, "dependent rows");
    // The split of the drift between the two equal rows is the pseudo-inverse's.
    EXPECT_NEAR(de[0] + de[1], c.d[0], 1e-9 * std::max(1.0, std::fabs(c.d[0])));
}

TEST(Solvers, ConstrainedZeroRightHandSideReturnsAtOnce) {
    const Case& c = Ref("bordered_constant");
    CVector b(c.K.Rows());
    CVector x(c.K.Rows()), d;
    testkit::GrdRecorder recorder;
    grd::CProgress progress("solve");
    ASSERT_TRUE(grd::SolveConstrained(c.K, c.F, b, x, d, &progress));
    // No caption and no fraction: the zero guess already meets the tolerance.
    EXPECT_TRUE(recorder.Of(4).empty());
    EXPECT_TRUE(recorder.Of(7).empty());
}

TEST(Solvers, ConstrainedProgressAndCancel) {
    const Case& c = Ref("bordered_linear");
    {
        testkit::GrdRecorder recorder;
        grd::CProgress progress("solve");
        CVector x(c.K.Rows()), d;
        ASSERT_TRUE(grd::SolveConstrained(c.K, c.F, c.b, x, d, &progress));
        auto captions = recorder.Of(4);
        ASSERT_GE(captions.size(), 2u);
        EXPECT_EQ(captions[0].text, "正在解方程式系统 : 正在初始化 ..................");
        EXPECT_EQ(captions[1].text, "正在解方程式系统 : 第 1 个循环 ................");
        auto fractions = recorder.Of(7);
        ASSERT_FALSE(fractions.empty());
        EXPECT_EQ(fractions.back().fraction, 1.0);
        for (size_t i = 1; i < fractions.size(); ++i)
            EXPECT_GE(fractions[i].fraction, fractions[i - 1].fraction);
    }
    for (int poll = 1; poll <= 3; ++poll) {
        testkit::GrdRecorder recorder;
        recorder.CancelAtPoll(poll);
        grd::CProgress progress("solve");
        CVector x(c.K.Rows()), d;
        EXPECT_FALSE(grd::SolveConstrained(c.K, c.F, c.b, x, d, &progress)) << poll;
        EXPECT_FALSE(progress.Continue());
        CVector xe, de;
        EXPECT_FALSE(grd::SolveConstrainedEigen(c.K, c.F, c.b, xe, de, &progress)) << poll;
    }
}

TEST(Solvers, NullSpaceSolverMatchesTheBorderedReferences) {
    for (const char* name : {"bordered_constant", "bordered_linear", "bordered_distance"}) {
        const Case& c = Ref(name);
        CVector x, d;
        ASSERT_TRUE(grd::SolveConstrainedNullSpace(c.K, c.F, c.b, x, d)) << name;
        ExpectClose(x, c.x, 1e-12, std::string(name) + " x");
        ExpectClose(d, c.d, 1e-12, std::string(name) + " d");
    }
}

TEST(Solvers, NullSpaceSolverRefusesWhatItCannotSolveSafely) {
    // Each system is one the factorisation must hand back to the other solvers.
    const Case& linear = Ref("bordered_linear");
    const Case& distance = Ref("bordered_distance");
    CMatrix equalRows(2, linear.K.Rows());
    equalRows.Fill(1.0);
    CMatrix minusK(distance.K);
    grd::Scale(-1.0, minusK);
    // Point 1 of the distance case moved to a fraction t of the way from
    // point 0 (to first order): t = 0 is a singular kernel, a tiny t one
    // that the factorisation would only solve to noise.
    auto closeTo0 = [&](double t) {
        CMatrix K(distance.K);
        for (int j = 0; j < K.Cols(); ++j)
            K(1, j) = K(j, 1) = distance.K(0, j) + t * (distance.K(1, j) - distance.K(0, j));
        K(1, 1) = 0;
        return K;
    };
    const CMatrix together = closeTo0(0), close = closeTo0(1e-12);
    CMatrix allDrift(linear.K.Rows(), linear.K.Rows());
    grd::SetIdentity(allDrift, linear.K.Rows());
    struct Row {
        const char* what;
        const CMatrix& K;
        const CMatrix& F;
        const CVector& b;
    } rows[] = {
        {"dependent drift rows", linear.K, equalRows, linear.b},
        {"negative on the null space", minusK, distance.F, distance.b},
        {"two data at one place", together, distance.F, distance.b},
        {"two data 1e-12 of their distance apart", close, distance.F, distance.b},
        {"as many drift rows as unknowns", linear.K, allDrift, linear.b},
    };
    for (const Row& r : rows) {
        // The callers' starting guesses stay for the solver they fall back on.
        CVector x(r.K.Rows()), d(r.F.Rows());
        x.Fill(7), d.Fill(5);
        EXPECT_FALSE(grd::SolveConstrainedNullSpace(r.K, r.F, r.b, x, d)) << r.what;
        EXPECT_EQ(x[0], 7) << r.what;
        EXPECT_EQ(d[0], 5) << r.what;
    }
}

} // namespace
