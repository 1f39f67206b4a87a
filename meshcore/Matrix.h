// Dense vectors and matrices of doubles for the linear systems of the gridding
// methods, and the free functions over them. The containers own one zeroed
// block each; the functions never check that their operands fit: callers size
// them. Outputs come last; a function that resizes its output follows the
// Resize rule (storage is kept, and not zeroed, when the size is unchanged).
#pragma once

#include <iosfwd>

namespace grd {

class CGrdReport;

class CVector {
public:
    CVector() = default;
    explicit CVector(int n) { Resize(n); }
    CVector(const CVector& o);
    CVector& operator=(const CVector& o);
    ~CVector() { Free(); }

    // Unchanged size: nothing happens. Otherwise n zeroed elements, or empty for n < 1.
    void Resize(int n);
    void Fill(double v);

    int Count() const { return n; }
    double* Elements() { return v; }
    const double* Elements() const { return v; }
    double& operator[](int i) { return v[i]; }
    const double& operator[](int i) const { return v[i]; }

private:
    void Free();

    int n = 0;
    double* v = nullptr;
};

class CMatrix {
public:
    CMatrix() = default;
    CMatrix(int rows, int cols) { Resize(rows, cols); }
    CMatrix(const CMatrix& o);
    CMatrix& operator=(const CMatrix& o);
    ~CMatrix() { Free(); }

    // Unchanged shape: nothing happens. Otherwise a zeroed block, or empty
    // unless both dimensions are at least 1.
    void Resize(int rows, int cols);
    void Fill(double v);

    int Rows() const { return rows; }
    int Cols() const { return cols; }
    double* Elements() { return v; }
    const double* Elements() const { return v; }
    // Row-major: element (i, j) at i * cols + j.
    double& operator()(int i, int j) { return v[static_cast<long>(i) * cols + j]; }
    const double& operator()(int i, int j) const { return v[static_cast<long>(i) * cols + j]; }
    double* Row(int i) { return v + static_cast<long>(i) * cols; }
    const double* Row(int i) const { return v + static_cast<long>(i) * cols; }

private:
    void Free();

    int rows = 0;
    int cols = 0;
    double* v = nullptr;
};

std::ostream& operator<<(std::ostream& os, const CVector& x);
std::ostream& operator<<(std::ostream& os, const CMatrix& A);

void GetRow(const CMatrix& A, int i, CVector& out);
void GetColumn(const CMatrix& A, int j, CVector& out);
void GetDiagonal(const CMatrix& A, CVector& out);
void SetRow(const CVector& v, int i, CMatrix& A);
void SetColumn(const CVector& v, int j, CMatrix& A);
void SetDiagonal(const CVector& v, CMatrix& A);
void Concatenate(const CVector& a, const CVector& b, CVector& out);
// [A B; C D].
void BlockMatrix(const CMatrix& A, const CMatrix& B, const CMatrix& C, const CMatrix& D, CMatrix& out);
// [A B^T; B C]: the bordered system of a drift.
void BorderedMatrix(const CMatrix& A, const CMatrix& B, const CMatrix& C, CMatrix& out);
// A above B.
void StackRows(const CMatrix& A, const CMatrix& B, CMatrix& out);

double Trace(const CMatrix& A);
double OffDiagonalSum(const CMatrix& A);
double SymmetricOffDiagonalSum(const CMatrix& A);
double Norm1(const CVector& v);
double NormInf(const CVector& v);
double Norm2(const CVector& v);
double MaxColumnSum(const CMatrix& A);
double MaxRowSum(const CMatrix& A);
double FrobeniusNorm(const CMatrix& A);
// In place: element 0 becomes beta, elements 1.. the vector whose first
// component is an implicit 1. x must hold a non-zero element.
void HouseholderVector(CVector& x);

void Transpose(const CMatrix& A, CMatrix& out);
void SetZero(CMatrix& A);
void SetIdentity(CMatrix& A, int n);
void Add(const CVector& a, const CVector& b, CVector& out);
void Subtract(const CVector& a, const CVector& b, CVector& out);
void Add(const CMatrix& A, const CMatrix& B, CMatrix& out);
void Subtract(const CMatrix& A, const CMatrix& B, CMatrix& out);
// x = s x + y.
void ScaleAdd(double s, CVector& x, const CVector& y);
// x = x + s y.
void AddScaled(CVector& x, double s, const CVector& y);
void Scale(double s, CVector& x);
void Scale(double s, CMatrix& A);
void Dot(const CVector& a, const CVector& b, double& out);
void Outer(const CVector& a, const CVector& b, CMatrix& out);
void Multiply(const CMatrix& A, const CVector& x, CVector& out);
// A^T x.
void MultiplyTransposed(const CMatrix& A, const CVector& x, CVector& out);
// x^T A y.
void BilinearForm(const CVector& x, const CMatrix& A, const CVector& y, double& out);
// y^T A x.
void BilinearFormTransposed(const CVector& x, const CMatrix& A, const CVector& y, double& out);
void Multiply(const CMatrix& A, const CMatrix& B, CMatrix& out);
// A^T B.
void TransposeMultiply(const CMatrix& A, const CMatrix& B, CMatrix& out);
// A B^T.
void MultiplyTranspose(const CMatrix& A, const CMatrix& B, CMatrix& out);
// A^T B^T.
void TransposeMultiplyTranspose(const CMatrix& A, const CMatrix& B, CMatrix& out);

void Report(const CMatrix& A, const char* title, CGrdReport& r);
void Report(const CVector& v, const char* title, CGrdReport& r);
void ReportComparison(const CVector& a, const CVector& b, const char* title, CGrdReport& r);

} // namespace grd
