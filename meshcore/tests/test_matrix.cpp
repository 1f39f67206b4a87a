// Dense vectors and matrices: resize rules, block layouts, norms, products
// and the report dumps.
#include "Matrix.h"

#include <gtest/gtest.h>
#include <testkit/ReportRecorder.h>

#include <cmath>
#include <sstream>
#include <vector>

using grd::CMatrix;
using grd::CVector;

namespace {

// Values are read row by row: element (i, j) comes from values[i * cols + j], so in a 2 x 3 matrix
// element (1, 0) is values[3]. The list must hold at least rows * cols numbers, since the index is
// not checked.
CMatrix MakeMatrix(int rows, int cols, std::vector<double> values) {
    CMatrix A(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            A(i, j) = values[i * cols + j];
    return A;
}

CVector MakeVector(std::vector<double> values) {
    CVector v(static_cast<int>(values.size()));
    for (int i = 0; i < v.Count(); ++i)
        v[i] = values[i];
    return v;
}

// The shape is asserted first because the loops index A with the expected bounds. A failed ASSERT
// returns from this helper alone, so the calling test carries on with its next statement.
void ExpectMatrix(const CMatrix& A, int rows, int cols, std::vector<double> values) {
    ASSERT_EQ(A.Rows(), rows);
    ASSERT_EQ(A.Cols(), cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            EXPECT_DOUBLE_EQ(A(i, j), values[i * cols + j]) << "at " << i << "," << j;
}

TEST(Matrix, ResizeKeepsContentsOnlyForTheSameShape) {
    CVector v = MakeVector({1, 2, 3});
    v.Resize(3);
    EXPECT_EQ(v[2], 3);
    // Growing by one element keeps none of the old ones: all four must read 0, not just the new
    // last one.
    v.Resize(4);
    ASSERT_EQ(v.Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], 0.0);
    // Zero and a negative count both end as an empty vector with a null element pointer.
    for (int n : {0, -1}) {
        CVector w(3);
        w.Resize(n);
        EXPECT_EQ(w.Count(), 0);
        EXPECT_EQ(w.Elements(), nullptr);
    }

    CMatrix A = MakeMatrix(2, 2, {1, 2, 3, 4});
    A.Resize(2, 2);
    EXPECT_EQ(A(1, 1), 4);
    // A single zero dimension empties the whole matrix, so Rows() also reports 0 although 2 was
    // asked for.
    A.Resize(2, 0);
    EXPECT_EQ(A.Rows(), 0);
    EXPECT_EQ(A.Cols(), 0);
    EXPECT_EQ(A.Elements(), nullptr);
    // A reshape of the same element count still starts from zeros.
    CMatrix B = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
    B.Resize(3, 2);
    ExpectMatrix(B, 3, 2, {0, 0, 0, 0, 0, 0});
}

TEST(Matrix, CopiesAreDeepAndSelfAssignmentIsHarmless) {
    CMatrix A = MakeMatrix(2, 2, {1, 2, 3, 4});
    CMatrix B(A);
    // With shared storage this write would show up in A(0, 0) as 9.
    B(0, 0) = 9;
    EXPECT_EQ(A(0, 0), 1);
    // Through the reference, source and target are one object. An assignment that released its
    // storage before copying would lose the four values.
    CMatrix& alias = A;
    A = alias;
    ExpectMatrix(A, 2, 2, {1, 2, 3, 4});
    CVector v = MakeVector({5, 6});
    // The target starts without elements, so the assignment has to size it as well as copy into
    // it.
    CVector w;
    w = v;
    w[0] = 0;
    EXPECT_EQ(v[0], 5);
}

TEST(Matrix, BlockLayouts) {
    CMatrix A = MakeMatrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    CMatrix B = MakeMatrix(1, 3, {10, 11, 12});
    CMatrix C = MakeMatrix(1, 1, {13});
    CMatrix out;
    // B is used twice, as the bottom row and, transposed, as the right column, with C in the
    // corner: the first row becomes 1 2 3 10 and the last 10 11 12 13.
    grd::BorderedMatrix(A, B, C, out);
    ExpectMatrix(out, 4, 4, {1, 2, 3, 10, 4, 5, 6, 11, 7, 8, 9, 12, 10, 11, 12, 13});

    CMatrix P = MakeMatrix(2, 2, {1, 2, 3, 4});
    CMatrix Q = MakeMatrix(2, 1, {5, 6});
    CMatrix R = MakeMatrix(1, 2, {7, 8});
    CMatrix S = MakeMatrix(1, 1, {9});
    // P and Q lie side by side above R and S. The same output matrix still holds the 4 x 4 result,
    // so each call here must also reshape it.
    grd::BlockMatrix(P, Q, R, S, out);
    ExpectMatrix(out, 3, 3, {1, 2, 5, 3, 4, 6, 7, 8, 9});

    grd::StackRows(P, R, out);
    ExpectMatrix(out, 3, 2, {1, 2, 3, 4, 7, 8});

    CVector joined;
    grd::Concatenate(MakeVector({1, 2}), MakeVector({3}), joined);
    ASSERT_EQ(joined.Count(), 3);
    EXPECT_EQ(joined[2], 3);
}

TEST(Matrix, RowsColumnsAndDiagonal) {
    CMatrix A = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
    CVector v;
    grd::GetRow(A, 1, v);
    ASSERT_EQ(v.Count(), 3);
    EXPECT_EQ(v[2], 6);
    // v held three elements from the row and must now shrink to the two of a column.
    grd::GetColumn(A, 2, v);
    ASSERT_EQ(v.Count(), 2);
    EXPECT_EQ(v[1], 6);
    // A 2 x 3 matrix has min(2, 3) = 2 diagonal elements, 1 and 5.
    grd::GetDiagonal(A, v);
    ASSERT_EQ(v.Count(), 2);
    EXPECT_EQ(v[1], 5);
    // The order of the three setters shapes the result. The column write gives 7 and 8, the row
    // write then clears the 7, and the diagonal write last puts -1 over a zero and -2 over the 5.
    grd::SetColumn(MakeVector({7, 8}), 0, A);
    grd::SetRow(MakeVector({0, 0, 0, 99}), 0, A); // only A.cols elements are read
    grd::SetDiagonal(MakeVector({-1, -2}), A);
    ExpectMatrix(A, 2, 3, {-1, 0, 0, 8, -2, 6});
}

TEST(Matrix, Norms) {
    CMatrix A = MakeMatrix(2, 2, {1, -2, 3, 4});
    // The sums take absolute values: the columns give 1 + 3 = 4 and 2 + 4 = 6, the rows 3 and 7.
    EXPECT_EQ(grd::MaxColumnSum(A), 6);
    EXPECT_EQ(grd::MaxRowSum(A), 7);
    EXPECT_DOUBLE_EQ(grd::FrobeniusNorm(A), std::sqrt(30.0));
    EXPECT_EQ(grd::Trace(A), 5);
    EXPECT_EQ(grd::OffDiagonalSum(A), 5);
    EXPECT_EQ(grd::SymmetricOffDiagonalSum(A), 4); // twice |A(0,1)|
    EXPECT_EQ(grd::SymmetricOffDiagonalSum(MakeMatrix(1, 1, {7})), 0);
    // The off-diagonal sums look at the leading square block only.
    EXPECT_EQ(grd::OffDiagonalSum(MakeMatrix(1, 2, {1, 5})), 0);

    CVector v = MakeVector({3, -4});
    EXPECT_EQ(grd::Norm1(v), 7);
    EXPECT_EQ(grd::NormInf(v), 4);
    EXPECT_EQ(grd::Norm2(v), 5);
    EXPECT_EQ(grd::NormInf(CVector()), 0);
    // 1e-160 squared is about 1e-320, so the result is exactly 0 instead of a root near 1e-160.
    EXPECT_EQ(grd::Norm2(MakeVector({1e-160})), 0); // the squared sum is below DBL_MIN
    // Starting from 1 shows that the product of empty vectors still writes its result.
    double dot = 1;
    grd::Dot(CVector(), CVector(), dot);
    EXPECT_EQ(dot, 0.0);
}

TEST(Matrix, ProductsFollowTheirArgumentOrder) {
    CMatrix A = MakeMatrix(2, 3, {1, 2, 3, 4, 5, 6});
    CMatrix B = MakeMatrix(3, 2, {7, 8, 9, 10, 11, 12});
    CMatrix C = MakeMatrix(2, 3, {1, 0, -1, 2, 1, 0});
    CMatrix out;
    grd::Multiply(A, B, out);
    ExpectMatrix(out, 2, 2, {58, 64, 139, 154});
    grd::TransposeMultiply(A, C, out); // A^T C
    ExpectMatrix(out, 3, 3, {9, 4, -1, 12, 5, -2, 15, 6, -3});
    grd::MultiplyTranspose(A, C, out); // A C^T
    ExpectMatrix(out, 2, 2, {-2, 4, -2, 13});
    // This product equals (B A)^T. Element (0, 1) is 1*9 + 4*10 = 49 while (1, 0) is 54, so a
    // result left untransposed would fail.
    grd::TransposeMultiplyTranspose(A, B, out); // A^T B^T
    ExpectMatrix(out, 3, 3, {39, 49, 59, 54, 68, 82, 69, 87, 105});
    grd::Transpose(A, out);
    ExpectMatrix(out, 3, 2, {1, 4, 2, 5, 3, 6});

    CVector x = MakeVector({1, -1, 2});
    CVector y = MakeVector({2, 3});
    CVector r;
    grd::Multiply(A, x, r);
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r[0], 5);
    EXPECT_EQ(r[1], 11);
    grd::MultiplyTransposed(A, y, r);
    ASSERT_EQ(r.Count(), 3);
    EXPECT_EQ(r[0], 14);
    EXPECT_EQ(r[2], 24);
    double s = 0;
    // A x is (5, 11), so the form is 2*5 + 3*11 = 43. The transposed call reaches the same number
    // from A^T y = (14, 19, 24) as 14 - 19 + 48.
    grd::BilinearForm(y, A, x, s); // y^T A x
    EXPECT_EQ(s, 43);
    grd::BilinearFormTransposed(x, A, y, s); // y^T A x as well
    EXPECT_EQ(s, 43);
    grd::Outer(y, x, out);
    ExpectMatrix(out, 2, 3, {2, -2, 4, 3, -3, 6});
}

TEST(Matrix, ElementwiseArithmetic) {
    CVector a = MakeVector({1, 2});
    CVector b = MakeVector({10, 20});
    CVector out;
    grd::Subtract(a, b, out);
    EXPECT_EQ(out[1], -18);
    grd::Add(a, b, out);
    EXPECT_EQ(out[1], 22);
    // a is both input and output, and the next call builds on it: (1, 2) becomes (12, 24) here,
    // then (2, 4) once b is subtracted.
    grd::ScaleAdd(2, a, b); // a = 2a + b
    EXPECT_EQ(a[1], 24);
    grd::AddScaled(a, -1, b); // a = a - b
    EXPECT_EQ(a[1], 4);
    CMatrix I;
    grd::SetIdentity(I, 2);
    CMatrix M;
    grd::Subtract(MakeMatrix(2, 2, {3, 1, 1, 3}), I, M);
    grd::Scale(0.5, M);
    ExpectMatrix(M, 2, 2, {1, 0.5, 0.5, 1});
    grd::SetZero(M);
    ExpectMatrix(M, 2, 2, {0, 0, 0, 0});
}

TEST(Matrix, HouseholderVectorReflectsOntoTheFirstAxis) {
    for (std::vector<double> values : {std::vector<double>{3, 4, 0, -12}, {-2, 1, 2}, {0.5, -0.25}}) {
        CVector x = MakeVector(values);
        // The vector is overwritten in place, so x keeps the original for applying the reflection
        // afterwards.
        CVector h(x);
        grd::HouseholderVector(h);
        // Apply I - beta v v^T (v = (1, h1, h2, ...)) to x: everything below
        // the first element vanishes.
        const double beta = h[0];
        // The leading 1 of v is not stored, because its slot holds beta. The product v^T x
        // therefore starts with x[0] itself.
        double vx = x[0];
        for (int i = 1; i < x.Count(); ++i)
            vx += h[i] * x[i];
        for (int i = 1; i < x.Count(); ++i)
            EXPECT_NEAR(x[i] - beta * h[i] * vx, 0.0, 1e-12) << values[0];
    }
    CVector axis = MakeVector({2, 0, 0});
    grd::HouseholderVector(axis);
    EXPECT_EQ(axis[0], 0.0); // nothing to reflect
}

TEST(Matrix, StreamAndReportLayouts) {
    std::ostringstream os;
    // A standard stream drops its width after one formatted output, yet each element must come out
    // four wide, so the operator has to apply the width again per element.
    os.width(4);
    os << MakeMatrix(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(os.str(), "   1   2\n   3   4\n");
    std::ostringstream ov;
    ov.width(3);
    ov << MakeVector({1, 2});
    EXPECT_EQ(ov.str(), "  1\n  2\n");

    testkit::ReportRecorder r;
    grd::Report(MakeMatrix(1, 2, {1.5, -2}), "M", r);
    EXPECT_NE(r.Text().find("nRows =          1\tnCols =          2\n"), std::string::npos);
    EXPECT_NE(r.Text().find("     1.500\t    -2.000\t\n"), std::string::npos);

    r.Reset();
    // The second vector is shorter: row two has no partner for its 2, so both remaining columns
    // print N/A instead of reading past the end.
    grd::ReportComparison(MakeVector({1, 2}), MakeVector({0.5}), "cmp", r);
    EXPECT_NE(r.Text().find("     1.0000E+00\t     5.0000E-01\t     5.0000E-01\n"), std::string::npos);
    EXPECT_NE(r.Text().find("     2.0000E+00\tN/A\tN/A\n"), std::string::npos);
}

} // namespace
