#!/usr/bin/python3
"""Writes solver_reference.txt: small linear systems with their solutions from numpy.

Run from this folder with Debian's python3-numpy:  /usr/bin/python3 solver_reference.py

Each case is a block:
    case NAME N M
    K  (N rows of N values)          the symmetric matrix (or the M x N least-squares matrix, see below)
    F  (M rows of N values)          drift rows of the constrained system (M may be 0)
    b  (one row of N values)
    x  (one row of N values)         the solution
    d  (one row of M values)         the drift coefficients
    w  (one row of N values)         eigenvalues sorted by decreasing magnitude
For "lsq" cases K is an M x N matrix (M rows), F is absent, b has M values, x has N
values and d holds the residual b - K x (M values); w is absent.
"""
import numpy as np

rng = np.random.default_rng(20240607)
out = []


def row(values):
    return " ".join("%.17g" % v for v in np.ravel(values))


def eig_sorted(K):
    w = np.linalg.eigvalsh(K)
    # decreasing magnitude; ties are not present in these cases
    return w[np.argsort(-np.abs(w), kind="stable")]


def square_case(name, K, b, x, F=None, d=None):
    n = K.shape[0]
    m = 0 if F is None else F.shape[0]
    out.append("case %s %d %d" % (name, n, m))
    for r in K:
        out.append(row(r))
    for r in (F if F is not None else []):
        out.append(row(r))
    out.append(row(b))
    out.append(row(x))
    out.append(row(d if d is not None else []))
    out.append(row(eig_sorted(K)))


def points(n):
    return rng.uniform(0, 10, size=(n, 2))


def distances(p):
    return np.sqrt(((p[:, None, :] - p[None, :, :]) ** 2).sum(-1))


# Symmetric positive definite: Cholesky, LDL, pseudo-inverse all give K^-1 b.
A = rng.normal(size=(6, 6))
K = A @ A.T + 6 * np.eye(6)
b = rng.normal(size=6)
square_case("spd", K, b, np.linalg.solve(K, b))

# Symmetric indefinite (eigenvalues of both signs): LDL and the pseudo-inverse
# solve it, Cholesky refuses it.
Q, _ = np.linalg.qr(rng.normal(size=(5, 5)))
K = Q @ np.diag([4.0, -3.0, 2.5, -1.5, 0.75]) @ Q.T
K = (K + K.T) / 2
b = rng.normal(size=5)
square_case("indefinite", K, b, np.linalg.solve(K, b))

# Singular (rank 3 of 5): the pseudo-inverse solution.
Q, _ = np.linalg.qr(rng.normal(size=(5, 5)))
K = Q @ np.diag([5.0, -2.0, 1.0, 0.0, 0.0]) @ Q.T
K = (K + K.T) / 2
b = rng.normal(size=5)
square_case("singular", K, b, np.linalg.pinv(K, rcond=1e-9, hermitian=True) @ b)


def bordered(name, K, F, b):
    n, m = K.shape[0], F.shape[0]
    S = np.block([[K, F.T], [F, np.zeros((m, m))]])
    sol = np.linalg.solve(S, np.concatenate([b, np.zeros(m)]))
    square_case(name, K, b, sol[:n], F, sol[n:])


# Bordered systems: a Gaussian covariance with a constant drift and with a
# linear drift; minus the distance matrix (positive definite only on the null
# space of the constant drift) with a constant drift.
p = points(9)
K = np.exp(-(distances(p) / 4.0) ** 2) + 0.05 * np.eye(9)
bordered("bordered_constant", K, np.ones((1, 9)), rng.normal(size=9))
bordered("bordered_linear", K, np.vstack([np.ones(9), p[:, 0], p[:, 1]]), rng.normal(size=9))
p = points(8)
bordered("bordered_distance", -distances(p), np.ones((1, 8)), rng.normal(size=8))

# Least squares, 8 x 3.
M = rng.normal(size=(8, 3))
b = rng.normal(size=8)
x = np.linalg.lstsq(M, b, rcond=None)[0]
out.append("case lsq 3 8")
for r in M:
    out.append(row(r))
out.append(row(b))
out.append(row(x))
out.append(row(b - M @ x))

with open("solver_reference.txt", "w") as f:
    f.write("\n".join(out) + "\n")
