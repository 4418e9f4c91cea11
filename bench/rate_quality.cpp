// The quality figures of a rate converter, measured the same way on any converter's output so
// that two converters can be set side by side:
//
//   rate_quality signals DIR RATE     writes DIR/impulse.wav and DIR/sine.wav (32-bit float, mono)
//   rate_quality measure IMPULSE SINE FROM
//                                     the same two files converted (from FROM Hz to their rate)
//
// - passband: the largest departure of the converted impulse's response from its level at 0 Hz,
//   from 20 Hz to 20 kHz (or 0.9 of the lower rate's half), in dB;
// - images: the response's highest level between the lower and the higher rate's halves, where
//   an ideal converter leaves nothing, in dB below the passband;
// - THD+N: what is left of the converted 1 kHz sine (amplitude 0.5) once the sine that fits it
//   best is taken out, over its middle second, in dB below the sine.
// The converted files are 32-bit float, which sets a floor of about -130 dB on the images and
// -140 dB on THD+N.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <sndfile.h>

namespace {

constexpr double kSineHz = 1000;
constexpr double kSineAmplitude = 0.5;

struct Mono {
    std::vector<double> samples;
    int rate = 0;
};

bool write(const std::string& file, const std::vector<float>& samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "rate_quality: cannot write %s: %s\n", file.c_str(), sf_strerror(nullptr));
        return false;
    }
    const bool whole = sf_writef_float(f, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
    return sf_close(f) == 0 && whole;
}

bool read(const std::string& file, Mono& out)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f || info.channels != 1) {
        std::fprintf(stderr, "rate_quality: cannot read %s as a mono file\n", file.c_str());
        if (f)
            sf_close(f);
        return false;
    }
    out.rate = info.samplerate;
    out.samples.resize(size_t(info.frames));
    out.samples.resize(size_t(sf_readf_double(f, out.samples.data(), info.frames)));
    sf_close(f);
    return true;
}

// |sum h[n] e^(-i 2 pi f n / rate)|
double response(const std::vector<double>& h, double f, int rate)
{
    const double w = 2 * std::numbers::pi * f / rate;
    double re = 0;
    double im = 0;
    for (size_t n = 0; n < h.size(); ++n) {
        re += h[n] * std::cos(w * double(n));
        im -= h[n] * std::sin(w * double(n));
    }
    return std::hypot(re, im);
}

double dB(double x)
{
    return 20 * std::log10(std::max(x, 1e-30));
}

int signals(const std::string& dir, int rate)
{
    // One second with a unit impulse at its middle; two seconds of the sine.
    std::vector<float> impulse(size_t(rate), 0.0f);
    impulse[size_t(rate / 2)] = 1.0f;
    std::vector<float> sine(size_t(2 * rate));
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = float(kSineAmplitude * std::sin(2 * std::numbers::pi * kSineHz * double(n) / rate));
    return write(dir + "/impulse.wav", impulse, rate) && write(dir + "/sine.wav", sine, rate) ? 0 : 1;
}

int measure(const std::string& impulseFile, const std::string& sineFile, int from)
{
    Mono impulse;
    Mono sine;
    if (!read(impulseFile, impulse) || !read(sineFile, sine))
        return 1;
    const int to = impulse.rate;
    // The response around its peak, a sixth of a second either way.
    const auto& s = impulse.samples;
    const size_t peak = size_t(std::max_element(s.begin(), s.end(), [](double a, double b) {
                                   return std::abs(a) < std::abs(b);
                               }) - s.begin());
    const size_t half = size_t(to / 6);
    const std::vector<double> h(s.begin() + long(peak > half ? peak - half : 0),
                                s.begin() + long(std::min(s.size(), peak + half)));
    const double dc = response(h, 0, to);
    const double lowHalf = std::min(from, to) / 2.0;
    const double highHalf = std::max(from, to) / 2.0;
    const double passEnd = std::min(20000.0, 0.9 * lowHalf);
    double ripple = 0;
    for (double f = 20; f <= passEnd; f += 25)
        ripple = std::max(ripple, std::abs(dB(response(h, f, to) / dc)));
    double images = 0;
    for (double f = lowHalf; f <= highHalf; f += 5)
        images = std::max(images, response(h, f, to) / dc);

    // The middle second of the sine, less the best fit of a sin b cos at 1 kHz and an offset.
    const auto& x = sine.samples;
    const size_t begin = x.size() / 2 - size_t(sine.rate / 2);
    const size_t end = begin + size_t(sine.rate);
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t n = begin; n < end; ++n) {
        const double w = 2 * std::numbers::pi * kSineHz * double(n) / sine.rate;
        const double sn = std::sin(w);
        const double cs = std::cos(w);
        ss += sn * sn, cc += cs * cs, sc += sn * cs, xs += x[n] * sn, xc += x[n] * cs;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    double mean = 0;
    for (size_t n = begin; n < end; ++n)
        mean += x[n];
    mean /= double(end - begin);
    double residual = 0;
    double signal = 0;
    for (size_t n = begin; n < end; ++n) {
        const double w = 2 * std::numbers::pi * kSineHz * double(n) / sine.rate;
        const double fit = a * std::sin(w) + b * std::cos(w);
        residual += (x[n] - mean - fit) * (x[n] - mean - fit);
        signal += fit * fit;
    }
    std::printf("passband %.4f dB  images %.1f dB  THD+N %.1f dB\n", ripple, dB(images), 10 * std::log10(residual / signal));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "signals" && argc == 4)
        return signals(argv[2], std::atoi(argv[3]));
    if (what == "measure" && argc == 5)
        return measure(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: rate_quality signals DIR RATE | rate_quality measure IMPULSE SINE FROM\n");
    return 2;
}
