// Discrete Fourier transforms of any length in double precision, and the 2-D
// transform of a row-major array, for the correlogram and the periodogram.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace grd {

using Complex = std::complex<double>;

// The unnormalised DFT of length n (sign -1 forward, +1 inverse). Lengths
// with a large prime factor go through a chirp convolution of smooth length,
// so every length costs O(n log n).
class CDft {
public:
    CDft(size_t n, bool inverse);
    ~CDft();
    CDft(const CDft&) = delete;
    CDft& operator=(const CDft&) = delete;

    // out[k] = sum over t of in[t * stride] e^(sign 2 pi i k t / n); out holds n values.
    void Transform(const Complex* in, size_t stride, Complex* out) const;

    size_t Size() const { return n_; }

private:
    struct Plan;
    size_t n_;
    std::unique_ptr<Plan> plan_;
};

// The smallest length of the form 2^a 3^b 5^c not below n.
size_t SmoothLength(size_t n);

// Transforms a rows x cols row-major array in place, along both directions.
void Dft2(std::vector<Complex>& a, size_t rows, size_t cols, bool inverse);

} // namespace grd
