// The consistency check of the registration numerics and the dense vector
// and matrix classes the warpers and solvers work on.
#pragma once

#include <ostream>
#include <stdexcept>

// Thrown by UtilAssert after it reported a failed check.
class UtilCheckFailed : public std::logic_error {
public:
    UtilCheckFailed() : std::logic_error("geoxform: failed consistency check in Util") {}
};

// Reports a false condition as an internal error and throws UtilCheckFailed,
// in every build, so that no operation runs past the access it guards.
void UtilAssert(bool condition);

class RVector {
public:
    RVector() = default;
    explicit RVector(int n);
    RVector(const RVector& other);
    ~RVector();
    RVector& operator=(const RVector& other);
    void Resize(int n);
    void Fill(double value);
    double& operator()(int i);
    double operator()(int i) const;

    int size = 0;
    double* data = nullptr;
};

class RMatrix {
public:
    RMatrix() = default;
    RMatrix(int rows, int cols);
    RMatrix(const RMatrix& other);
    ~RMatrix();
    RMatrix& operator=(const RMatrix& other);
    void Resize(int rows, int cols);
    void Fill(double value);
    double& operator()(int i, int j);
    double operator()(int i, int j) const;

    int rows = 0;
    int cols = 0;
    double* data = nullptr;
};

std::ostream& operator<<(std::ostream& out, const RVector& v);
std::ostream& operator<<(std::ostream& out, const RMatrix& m);

// Operations used by the solvers and warpers.
void Concatenate(const RVector& a, const RVector& b, RVector& out);
void AssembleSymmetricBlocks(const RMatrix& A, const RMatrix& B, const RMatrix& C, RMatrix& out);
void StackRows(const RMatrix& A, const RMatrix& B, RMatrix& out);
void SetIdentity(RMatrix& A, int n);
double SymmetricOffDiagonalAbsSum(const RMatrix& A);
double NormInf(const RVector& v);
double Norm2(const RVector& v);
void Subtract(const RVector& a, const RVector& b, RVector& out);
void ScaleAdd(double x, RVector& a, const RVector& b);
void AddScaled(RVector& a, double x, const RVector& b);
void Scale(double x, RVector& v);
void Multiply(const RMatrix& A, const RVector& v, RVector& out);
void MultiplyTransposed(const RMatrix& A, const RVector& v, RVector& out);
void Multiply(const RMatrix& A, const RMatrix& B, RMatrix& out);
void MultiplyAtB(const RMatrix& A, const RMatrix& B, RMatrix& out);
void MultiplyABt(const RMatrix& A, const RMatrix& B, RMatrix& out);

// Direct solvers.
bool SolveLower(const RMatrix& L, RVector& b);
bool SolveLowerTransposed(const RMatrix& L, RVector& b);
bool FactorCholesky(RMatrix& A);
bool SolveCholesky(const RMatrix& L, RVector& b);
bool SolveGauss(RMatrix& A, RVector& b);
bool SolveLeastSquares(RMatrix& A, RVector& x, RVector& b);
bool SolveLeastSquares(RMatrix& A, RMatrix& X, RMatrix& B);

// Saddle-point solvers and the symmetric eigenvalue problem.
bool EigenJacobi(RMatrix& A, RVector& d);
void SolveEigen(const RMatrix& V, const RVector& d, RVector& b);
void SolveEigen(const RMatrix& V, const RVector& d, RMatrix& B);
bool SolveSaddlePointEigen(const RMatrix& K, const RMatrix& P, const RVector& f, RVector& w, RVector& c);
bool SolveSaddlePointEigen(const RMatrix& K, const RMatrix& P, const RMatrix& F, RMatrix& W, RMatrix& C);
bool SolveSaddlePointCG(const RMatrix& K, const RMatrix& P, const RVector& f, RVector& w, RVector& c);
void ProjectOntoNullSpace(const RMatrix& P, const RMatrix& G, RVector& v, RVector& c);
