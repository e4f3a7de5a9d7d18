// pnm_bmp_decode_bench: one decode by the program's build of stb_image of a
// 4096 x 2560 RGB image (10.5 megapixels) held in memory, as an 8-bit PPM, a
// 24-bit BMP, a PPM of largest value 1023 and an 8-bit OS/2 palette BMP: the
// first two take the decoder's own path, the others are mended around it.
// Run by hand: build-release/tests/pnm_bmp_decode_bench
#include "data/image_decoder.h"
#include "support/image_files.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

using image_files::bytes;

constexpr int width = 4096;
constexpr int height = 2560;
constexpr std::size_t texels = std::size_t(width) * height;
constexpr std::size_t budget = std::size_t(1) << 30;

// Bytes of a smooth pattern with some grain, like a photograph's.
bytes pattern(std::size_t count, std::uint8_t mask)
{
    bytes out(count);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = static_cast<std::uint8_t>(((i / 97) + (seed >> 29)) & mask);
    }
    return out;
}

const std::string size_text = std::to_string(width) + " " + std::to_string(height);

bytes ppm_8_bit() { return image_files::concat({image_files::text("P6 " + size_text + " 255\n"), pattern(texels * 3, 0xFF)}); }

bytes ppm_of_1023() { return image_files::concat({image_files::text("P6 " + size_text + " 1023\n"), pattern(texels * 6, 0x03)}); }

bytes bmp_24_bit() { return image_files::bmp(width, height, 24, {}, pattern(texels * 3, 0xFF)); }

bytes os2_bmp_8_bit() { return image_files::os2_bmp(width, height, 8, pattern(256 * 3, 0xFF), pattern(texels, 0xFF)); }

void decode(benchmark::State& state, bytes (*make)())
{
    const bytes file = make();
    for (auto _ : state) {
        const image_decode_result decoded = image_decoder_load(file.data(), static_cast<int>(file.size()), budget);
        if (decoded.outcome != image_decoded)
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(decoded.pixels);
        image_decoder_free(decoded.pixels);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texels));
}

BENCHMARK_CAPTURE(decode, ppm_8_bit, ppm_8_bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, bmp_24_bit, bmp_24_bit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, ppm_of_1023, ppm_of_1023)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, os2_bmp_8_bit, os2_bmp_8_bit)->Unit(benchmark::kMillisecond);

} // namespace
