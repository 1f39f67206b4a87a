// DFTs over the mixed-radix transform of the kissfft headers, with a chirp
// (Bluestein) convolution for lengths whose prime factors are large.
#include "Fft.h"

#include <kissfft.hh>

#include <cmath>
#include <cstdint>

namespace grd {

namespace {

// Lengths whose prime factors are all at most this go to the mixed-radix
// transform directly; its generic butterfly costs O(n p) for a factor p.
constexpr size_t kLargestDirectFactor = 7;

size_t LargestPrimeFactor(size_t n) {
    size_t largest = 1;
    for (size_t p = 2; p * p <= n; ++p)
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    return n > 1 ? n : largest;
}

// e^(i pi k^2 / n) with k^2 reduced modulo 2n first, so the angle stays exact.
Complex Chirp(size_t k, size_t n, double sign) {
    const uint64_t period = 2 * static_cast<uint64_t>(n);
    const uint64_t kk = static_cast<uint64_t>(k) % period;
    // Lengths stay below 2^31 (grid dimensions), so kk * kk fits 64 bits.
    const uint64_t m = (kk * kk) % period;
    const double angle = sign * M_PI * static_cast<double>(m) / static_cast<double>(n);
    return {std::cos(angle), std::sin(angle)};
}

} // namespace

size_t SmoothLength(size_t n) {
    size_t best = SIZE_MAX;
    for (size_t a = 1; a < SIZE_MAX / 2; a *= 2) {
        for (size_t b = a; b < SIZE_MAX / 3; b *= 3) {
            size_t c = b;
            while (c < n)
                c *= 5;
            if (c < best)
                best = c;
            if (b >= n)
                break;
        }
        if (a >= n)
            break;
    }
    return best;
}

struct CDft::Plan {
    bool direct;
    double sign;
    std::unique_ptr<kissfft<double>> fft;     // length n, or the convolution length m
    std::unique_ptr<kissfft<double>> inverse; // length m, chirp path only
    std::vector<Complex> chirp;               // e^(sign i pi k^2 / n), k < n
    std::vector<Complex> kernel;              // DFT of the conjugate chirp, wrapped to length m
    mutable std::vector<Complex> work, spectrum;
};

CDft::CDft(size_t n, bool inverse) : n_(n), plan_(std::make_unique<Plan>()) {
    Plan& p = *plan_;
    p.sign = inverse ? 1.0 : -1.0;
    p.direct = n < 2 || LargestPrimeFactor(n) <= kLargestDirectFactor;
    if (p.direct) {
        p.fft = std::make_unique<kissfft<double>>(n, inverse);
        return;
    }
    // With k t = (k^2 + t^2 - (k - t)^2) / 2 the transform becomes a
    // convolution of the chirped input with the conjugate chirp.
    const size_t m = SmoothLength(2 * n - 1);
    p.fft = std::make_unique<kissfft<double>>(m, false);
    p.inverse = std::make_unique<kissfft<double>>(m, true);
    p.chirp.resize(n);
    for (size_t k = 0; k < n; ++k)
        p.chirp[k] = Chirp(k, n, p.sign);
    std::vector<Complex> b(m, Complex(0, 0));
    b[0] = std::conj(p.chirp[0]);
    for (size_t k = 1; k < n; ++k)
        b[k] = b[m - k] = std::conj(p.chirp[k]);
    p.kernel.resize(m);
    p.fft->transform(b.data(), p.kernel.data());
    p.work.resize(m);
    p.spectrum.resize(m);
}

CDft::~CDft() = default;

void CDft::Transform(const Complex* in, size_t stride, Complex* out) const {
    const Plan& p = *plan_;
    if (n_ == 0)
        return;
    if (p.direct) {
        p.fft->transform(in, out, 0, 1, stride);
        return;
    }
    const size_t m = p.work.size();
    for (size_t t = 0; t < n_; ++t)
        p.work[t] = in[t * stride] * p.chirp[t];
    for (size_t t = n_; t < m; ++t)
        p.work[t] = Complex(0, 0);
    p.fft->transform(p.work.data(), p.spectrum.data());
    for (size_t k = 0; k < m; ++k)
        p.spectrum[k] *= p.kernel[k];
    p.inverse->transform(p.spectrum.data(), p.work.data());
    const double scale = 1.0 / static_cast<double>(m);
    for (size_t k = 0; k < n_; ++k)
        out[k] = p.work[k] * p.chirp[k] * scale;
}

void Dft2(std::vector<Complex>& a, size_t rows, size_t cols, bool inverse) {
    std::vector<Complex> line(rows > cols ? rows : cols);
    {
        CDft along(cols, inverse);
        for (size_t r = 0; r < rows; ++r) {
            along.Transform(&a[r * cols], 1, line.data());
            std::copy(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(cols),
                      a.begin() + static_cast<std::ptrdiff_t>(r * cols));
        }
    }
    CDft down(rows, inverse);
    for (size_t c = 0; c < cols; ++c) {
        down.Transform(&a[c], cols, line.data());
        for (size_t r = 0; r < rows; ++r)
            a[r * cols + c] = line[r];
    }
}

} // namespace grd
