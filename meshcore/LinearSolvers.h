// The dense solvers the gridding methods share: Cholesky and LDL^T
// factorisations with their substitutions, least squares by modified
// Gram-Schmidt, symmetric eigen-decomposition by cyclic Jacobi rotations with
// a pseudo-inverse on top, and two solvers of the constrained system
//
//     K x + F^T d = b,   F x = 0
//
// (K n x n symmetric, F m x n drift rows). Each returns false on failure,
// never throws, and keeps nothing beyond the call. A null progress means no
// captions, no fractions and no cancel; after a false result with progress,
// CProgress::Continue tells a cancel from a numerical failure.
#pragma once

#include "Matrix.h"

namespace grd {

class CProgress;

// The lower triangle of A becomes L with A = L L^T; the upper triangle stays.
// False when a pivot is below the near-zero threshold (negative ones too).
bool CholeskyDecompose(CMatrix& A);
// b becomes the solution of L L^T x = b.
bool CholeskySolve(const CMatrix& L, CVector& b);
// The strict lower triangle becomes the unit factor L, the diagonal D.
bool LDLDecompose(CMatrix& A);
void LDLSolve(const CMatrix& LD, CVector& b);
// Every column of B (n x k) solved as LDLSolve.
void LDLSolveMatrix(const CMatrix& LD, CMatrix& B);
// x (sized n by the caller) minimises |A x - b|; A is overwritten and b
// left holding the residual.
bool LeastSquaresQR(CMatrix& A, CVector& x, CVector& b);
// w: eigenvalues by decreasing magnitude; the columns of A: the unit
// eigenvectors. Reads the upper triangle only. False after 100 sweeps or on cancel.
bool JacobiEigen(CMatrix& A, CVector& w, CProgress* progress);
// b = V diag(1/w) V^T b, eigenvalues up to 1e-9 of the largest dropped.
void EigenSolve(const CMatrix& V, const CVector& w, CVector& b);
void EigenSolveMatrix(const CMatrix& V, const CVector& w, CMatrix& B);
// x = A^+ b for a symmetric A; x may be b itself.
bool SolvePseudoInverse(const CMatrix& A, const CVector& b, CVector& x);
// c = (F F^T)^-1 F v; v -= F^T c, so that F v = 0. L is the Cholesky factor of F F^T.
void ProjectOntoNullSpace(const CMatrix& F, const CMatrix& L, CVector& v, CVector& c);
// The work arrays of SolveConstrained, kept by a caller that solves many
// systems so that each call allocates nothing once the sizes settle.
struct ConstrainedWorkspace {
    CMatrix G;
    CVector r, p, q, scratch;
};
// Projected conjugate gradients; x holds a starting guess on entry.
bool SolveConstrained(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d,
                      CProgress* progress);
bool SolveConstrained(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d,
                      CProgress* progress, ConstrainedWorkspace& work);

// The work arrays of SolveConstrainedShifted, kept between calls.
struct ShiftedWorkspace {
    CMatrix L;     // the Cholesky factor of C, then the rows of L^-1 F^T and L^-1 b
    CMatrix H;     // the Schur complement F C^-1 F^T and its factor
    CMatrix panel; // the columns of L being taken off the rest
    CVector scale; // 1 / L(i, i)
    CVector u;
};
// The same constrained system by one direct factorisation: with f the first
// row of F, C = K + c f f^T equals K on F's null space (C x = K x when
// F x = 0), and for a large enough c it is positive definite, so that a
// Cholesky factor of C and the Schur complement F C^-1 F^T give x and d.
// For kriging f is all ones and any c at or above the variogram's sill
// makes C a covariance matrix. False, with x and d unspecified, when C or
// the Schur complement is not numerically positive definite. Reads the
// lower triangle of K only.
bool SolveConstrainedShifted(const CMatrix& K, const CMatrix& F, const CVector& b, double c, CVector& x,
                             CVector& d, ShiftedWorkspace& work);
// Through the eigen-decompositions of K and of the Schur complement F K^+ F^T.
bool SolveConstrainedEigen(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d,
                           CProgress* progress);

} // namespace grd

namespace grd {

// The constrained system above solved directly through the null space of F:
// a Householder QR of F^T turns it into the (n - m) x (n - m) block of
// Q^T K Q that acts on that null space, and a Cholesky factorisation of that
// block gives the weights; d follows from R. Exact to rounding, for systems
// whose kernel is positive definite on the null space of F (the usual
// kriging and radial basis systems). False, with x and d untouched, when
// m >= n, when the columns of F^T are nearly dependent, or when a pivot of
// the block falls to 1e-9 of its largest diagonal or below: those systems
// are left to the two solvers above. No progress, no cancel.
bool SolveConstrainedNullSpace(const CMatrix& K, const CMatrix& F, const CVector& b, CVector& x, CVector& d);

} // namespace grd
