/*
 * Linear prediction for the encoder. AnalyseBlock turns a windowed block into a predictor and
 * ExpandBandwidth chirps it. PredictorToLsf and LsfToPredictor convert between the predictor and
 * its line spectral frequencies, the interleaved roots of its sum and difference polynomials.
 * AnalysisFilter and SynthesisFilter apply A(z) and 1/A(z), each with kOrder samples of history.
 */
#include "dsp/ilbc/lpc.h"

#include <cmath>
#include <numbers>

namespace voicekit::ilbc {

namespace {

constexpr double kLagBandwidthHz = 60.0;
constexpr double kNoiseFloor = 1.0001;
constexpr int kHalf = kOrder / 2;
// The root search grid has 256 steps over (0, π].
constexpr int kRootGrid = 256;

// Levinson-Durbin recursion on r[0..kOrder].
void Levinson(const double* r, float* a) {
    double work[kOrder + 1] = {1.0};
    double error = r[0];
    for (int i = 1; i <= kOrder; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc += work[j] * r[i - j];
        // Reflection coefficient; a non-positive error gives 0 instead of being divided by.
        const double k = error > 0.0 ? -acc / error : 0.0;
        double next[kOrder + 1];
        // next holds the update, so every term reads the previous order's coefficients.
        for (int j = 1; j < i; ++j) next[j] = work[j] + k * work[i - j];
        for (int j = 1; j < i; ++j) work[j] = next[j];
        work[i] = k;
        error *= 1.0 - k * k;
    }
    for (int i = 0; i <= kOrder; ++i) a[i] = static_cast<float>(work[i]);
}

// The symmetric (sum) or antisymmetric (difference) polynomial of the
// predictor with its trivial root removed, as the kHalf + 1 coefficients of a
// cosine series.
void HalfPolynomial(const float* a, bool sum, double* c) {
    // Dividing by (1 + z^-1) for the sum, or by (1 - z^-1) for the difference, becomes a running
    // recursion: c[i] = P[i] - c[i-1], or c[i] = Q[i] + c[i-1].
    c[0] = 1.0;
    for (int i = 1; i <= kHalf; ++i) {
        const double mirror = a[kOrder + 1 - i];
        c[i] = sum ? a[i] + mirror - c[i - 1] : a[i] - mirror + c[i - 1];
    }
}

double EvaluateCosineSeries(const double* c, double w) {
    // Gives the symmetric polynomial on the unit circle up to a positive factor and a phase, so
    // its sign changes exactly where its roots are.
    double value = c[kHalf] / 2.0;
    for (int i = 0; i < kHalf; ++i) value += c[i] * std::cos((kHalf - i) * w);
    return value;
}

int FindRoots(const double* c, double* roots) {
    int found = 0;
    double prev_w = 0.0;
    double prev_v = EvaluateCosineSeries(c, 0.0);
    for (int g = 1; g <= kRootGrid && found < kHalf; ++g) {
        const double w = std::numbers::pi * g / kRootGrid;
        const double v = EvaluateCosineSeries(c, w);
        // A sign change brackets a root; 24 halvings then narrow the π/256 bracket by a factor of
        // 2^24.
        if ((prev_v <= 0.0) != (v <= 0.0)) {
            double lo = prev_w, hi = w, lo_v = prev_v;
            for (int it = 0; it < 24; ++it) {
                const double mid = 0.5 * (lo + hi);
                const double mid_v = EvaluateCosineSeries(c, mid);
                if ((lo_v <= 0.0) == (mid_v <= 0.0)) {
                    lo = mid;
                    lo_v = mid_v;
                } else {
                    hi = mid;
                }
            }
            roots[found++] = 0.5 * (lo + hi);
        }
        prev_w = w;
        prev_v = v;
    }
    return found;
}

// Multiplies poly (degree `degree`) by (1 + b z^-1 + z^-2).
void MultiplyQuadratic(double* poly, int degree, double b) {
    // Works from the top down, so each step reads lower coefficients that are not yet updated;
    // poly needs degree + 3 entries.
    for (int i = degree + 2; i >= 0; --i) {
        double v = poly[i];
        if (i >= 1) v += b * poly[i - 1];
        if (i >= 2) v += poly[i - 2];
        poly[i] = v;
    }
}

}  // namespace

void AnalyseBlock(const float* input, const float* window, int length, float* a) {
    double r[kOrder + 1];
    for (int lag = 0; lag <= kOrder; ++lag) {
        double acc = 0.0;
        for (int n = lag; n < length; ++n) {
            acc += static_cast<double>(input[n] * window[n]) * (input[n - lag] * window[n - lag]);
        }
        // Gaussian lag window: r[lag] is multiplied by exp(-0.5 (2π·60·lag/8000)²).
        const double spread = 2.0 * std::numbers::pi * kLagBandwidthHz * lag / 8000.0;
        r[lag] = acc * std::exp(-0.5 * spread * spread);
    }
    // The noise floor plus a constant keeps r[0] positive, so a silent block gives every
    // reflection coefficient 0 and A = 1.
    r[0] = r[0] * kNoiseFloor + 1e-3;
    Levinson(r, a);
}

// Multiplies a[i] by factor^i, which scales every root of A toward the origin by factor.
void ExpandBandwidth(const float* a, float factor, float* out) {
    float power = 1.0f;
    for (int i = 0; i <= kOrder; ++i) {
        out[i] = a[i] * power;
        power *= factor;
    }
}

bool PredictorToLsf(const float* a, float* lsf) {
    double sum[kHalf + 1], diff[kHalf + 1];
    HalfPolynomial(a, true, sum);
    HalfPolynomial(a, false, diff);
    double sum_roots[kHalf], diff_roots[kHalf];
    // Fails unless each half polynomial has exactly kHalf roots.
    if (FindRoots(sum, sum_roots) != kHalf || FindRoots(diff, diff_roots) != kHalf) return false;
    for (int i = 0; i < kHalf; ++i) {
        lsf[2 * i] = static_cast<float>(sum_roots[i]);
        lsf[2 * i + 1] = static_cast<float>(diff_roots[i]);
    }
    // The interleaved frequencies must be strictly increasing.
    for (int i = 1; i < kOrder; ++i) {
        if (lsf[i] <= lsf[i - 1]) return false;
    }
    return true;
}

void LsfToPredictor(const float* lsf, float* a) {
    // Leaves room for the quadratic products plus one more degree for the trivial roots.
    double p[kOrder + 3] = {1.0};
    double q[kOrder + 3] = {1.0};
    for (int i = 0; i < kHalf; ++i) {
        MultiplyQuadratic(p, 2 * i, -2.0 * std::cos(lsf[2 * i]));
        MultiplyQuadratic(q, 2 * i, -2.0 * std::cos(lsf[2 * i + 1]));
    }
    // The trivial roots: z = -1 for the sum polynomial, z = 1 for the difference.
    for (int i = kOrder + 1; i >= 1; --i) {
        p[i] += p[i - 1];
        q[i] -= q[i - 1];
    }
    // A is the mean of the two, because their z^-(kOrder+1) mirror terms cancel.
    for (int i = 0; i <= kOrder; ++i) a[i] = static_cast<float>(0.5 * (p[i] + q[i]));
}

void AnalysisFilter(const float* in, int length, const float* a, const float* history, float* out) {
    for (int n = 0; n < length; ++n) {
        float acc = in[n];
        for (int k = 1; k <= kOrder; ++k) {
            const int at = n - k;
            // history[kOrder - 1] is the sample just before in[0].
            acc += a[k] * (at >= 0 ? in[at] : history[kOrder + at]);
        }
        out[n] = acc;
    }
}

void SynthesisFilter(float* x, int length, const float* a, float* state) {
    for (int n = 0; n < length; ++n) {
        float acc = x[n];
        for (int k = 1; k <= kOrder; ++k) {
            const int at = n - k;
            acc -= a[k] * (at >= 0 ? x[at] : state[kOrder + at]);
        }
        x[n] = acc;
    }
    for (int k = 0; k < kOrder; ++k) {
        const int at = length - kOrder + k;
        // The newest kOrder outputs become the state; a block shorter than kOrder keeps older
        // state samples, shifted down.
        state[k] = at >= 0 ? x[at] : state[k + length];
    }
}

}  // namespace voicekit::ilbc
