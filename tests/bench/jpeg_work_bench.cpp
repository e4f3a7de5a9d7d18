// jpeg_work_bench: the JPEGs that make the decoder work hardest for their
// size (scans that find no data, decoding zero bits through every block)
// beside a photo-like JPEG of the same sides at quality 90 (made by cjpeg). "load/" times a
// texture_asset load (checks, decode, unload; a refused file shows its
// refusal); "decode/" the decoder alone, which gives the figures the checks
// weigh a block with. Run by hand: build-release/tests/jpeg_work_bench
#include "data/demo_filesystem.h"
#include "data/image_decoder.h"
#include "data/texture_asset.h"
#include "support/console_capture.h"
#include "support/image_files.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using image_files::bytes;
using image_files::jpeg_zero_bit_scan;

// A smooth grey pattern with some grain, like a photograph's content,
// written as a PGM and encoded by cjpeg (libjpeg-turbo-progs) at quality
// 90, grey (stb_image_write writes every JPEG in three components), with
// the extra options given; empty when cjpeg is not there.
bytes photo_like_jpeg(int width, int height, const std::string& options)
{
    // A binary greyscale PGM header with a largest value of 255, so each pixel after it is exactly
    // one byte, in row order.
    bytes pgm = image_files::text("P5 " + std::to_string(width) + " " + std::to_string(height) + " 255\n");
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The linear congruential step keeps the grain the same from run to run. Its top three
            // bits (seed >> 29) give 0..7, and subtracting 4 gives grain in -4..3.
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29) - 4;
            const double u = x / double(width), v = y / double(height);
            // Each cosine or sine term adds ±0.25 to 0.5, so shade stays within 0..1. At 0 the
            // byte is 0 - 4 + 12 = 8, and at 1 it is 230 + 3 + 12 = 245, so the cast never wraps.
            const double shade = 0.5 + 0.25 * std::sin(u * 9 + v * 3) + 0.25 * std::cos(v * 7 - u * 2);
            pgm.push_back(static_cast<std::uint8_t>(static_cast<int>(shade * 230) + grain + 12));
        }
    }
    // These are relative names, so both files go into the current directory. They are overwritten
    // by each reference file made after them.
    const std::string in = "photo.pgm", out = "photo.jpg";
    {
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(pgm.data()), static_cast<std::streamsize>(pgm.size()));
    }
    const std::string command = "cjpeg -grayscale -quality 90 " + options + " -outfile " + out + " " + in;
    // A nonzero status, from cjpeg failing or not being installed, yields empty bytes. decode_only
    // turns that into a skipped benchmark.
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream file(out, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Scans of one code per table: DC of 1 bit (a difference of 0), AC of the
// given length and value.
jpeg_zero_bit_scan baseline_scan(int ac_length, std::uint8_t ac_value) { return {1, 0, ac_length, ac_value, 0, 63, 0}; }
// This scan stops its range at 0, where the other two scan kinds stop it at 63.
jpeg_zero_bit_scan dc_scan() { return {1, 0, 1, 0, 0, 0, 0}; }
jpeg_zero_bit_scan band_scan(int ac_length, std::uint8_t ac_value, int approximation = 0)
{
    // This differs from baseline_scan only in starting the range at 1 instead of 0 and in passing
    // the approximation through. The cases below give 0x10 for refinement scans and 0x01 or 0 for
    // first scans.
    return {1, 0, ac_length, ac_value, 1, 63, approximation};
}

bytes baseline(int side, int height, std::vector<jpeg_zero_bit_scan> scans)
{
    // 0xC0 is the JPEG baseline frame marker. progressive uses 0xC2, the progressive one.
    return image_files::jpeg_of_zero_bit_scans(0xC0, side, height, scans);
}

bytes progressive(int side, int height, std::vector<jpeg_zero_bit_scan> scans)
{
    return image_files::jpeg_of_zero_bit_scans(0xC2, side, height, scans);
}

// Returns count + 1 scans. For example, repeated(dc_scan(), dc_scan(), 31) gives the 32 DC scans
// its case is named for.
std::vector<jpeg_zero_bit_scan> repeated(jpeg_zero_bit_scan first, jpeg_zero_bit_scan scan, int count)
{
    std::vector<jpeg_zero_bit_scan> scans{first};
    scans.insert(scans.end(), static_cast<std::size_t>(count), scan);
    return scans;
}

struct bench_file {
    const char* name;
    std::function<bytes()> make;
};

// 16384 is the largest side the decoder's header query accepts; 16385 is refused.
const int big = 16384;

// The worst cases first, then the ones that measure one figure each (8192 a side).
const std::vector<bench_file>& files()
{
    // Built once, on the first call. The lambdas encode nothing until bench_images calls them, so
    // registering the benchmarks stays cheap. The order here fixes the index that decode_only
    // reads from contents.
    static const std::vector<bench_file> all = {
        {"reference_16384x16384", [] { return photo_like_jpeg(big, big, ""); }},
        {"reference_16384x8192", [] { return photo_like_jpeg(big, big / 2, ""); }},
        {"reference_progressive_16384x8192", [] { return photo_like_jpeg(big, big / 2, "-progressive"); }},
        {"baseline_16_bit_coefficient_16384x16384", [] { return baseline(big, big, {baseline_scan(16, 0x01)}); }},
        {"baseline_two_16_bit_coefficient_scans_16384x16384",
         [] { return baseline(big, big, {baseline_scan(16, 0x01), baseline_scan(16, 0x01)}); }},
        {"baseline_1_bit_coefficient_16384x16384", [] { return baseline(big, big, {baseline_scan(1, 0x01)}); }},
        {"baseline_9_bit_coefficient_16384x16384", [] { return baseline(big, big, {baseline_scan(9, 0x01)}); }},
        {"progressive_7_bands_of_16_bit_coefficients_16384x8192",
         [] { return progressive(big, big / 2, repeated(dc_scan(), band_scan(16, 0x01), 7)); }},
        {"progressive_3_bands_of_16_bit_coefficients_16384x8192",
         [] { return progressive(big, big / 2, repeated(dc_scan(), band_scan(16, 0x01), 3)); }},
        {"progressive_4_refinements_of_1_bit_coefficients_16384x8192",
         [] { return progressive(big, big / 2, repeated(dc_scan(), band_scan(1, 0x01, 0x10), 4)); }},
        {"progressive_7_bands_of_1_bit_coefficients_16384x8192",
         [] { return progressive(big, big / 2, repeated(dc_scan(), band_scan(1, 0x01), 7)); }},
        {"progressive_7_refinements_of_1_bit_coefficients_16384x8192",
         [] { return progressive(big, big / 2, repeated(dc_scan(), band_scan(1, 0x01, 0x10), 7)); }},
        {"progressive_32_dc_scans_16384x8192",
         [] { return progressive(big, big / 2, repeated(dc_scan(), dc_scan(), 31)); }},
        // One figure each, at 8192 x 8192.
        {"figure_baseline_end_of_block", [] { return baseline(8192, 8192, {baseline_scan(1, 0x00)}); }},
        {"figure_reference_8192x8192", [] { return photo_like_jpeg(8192, 8192, ""); }},
        {"figure_baseline_two_end_of_block",
         [] { return baseline(8192, 8192, {baseline_scan(1, 0x00), baseline_scan(1, 0x00)}); }},
        {"figure_baseline_16_bit_end_of_block", [] { return baseline(8192, 8192, {baseline_scan(16, 0x00)}); }},
        {"figure_baseline_2_bit_coefficient", [] { return baseline(8192, 8192, {baseline_scan(2, 0x01)}); }},
        {"figure_baseline_9_bit_coefficient", [] { return baseline(8192, 8192, {baseline_scan(9, 0x01)}); }},
        {"figure_baseline_10_bit_coefficient", [] { return baseline(8192, 8192, {baseline_scan(10, 0x01)}); }},
        {"figure_baseline_16_bit_coefficient", [] { return baseline(8192, 8192, {baseline_scan(16, 0x01)}); }},
        {"figure_progressive_no_scan", [] { return progressive(8192, 8192, {}); }},
        {"figure_progressive_dc", [] { return progressive(8192, 8192, {dc_scan()}); }},
        {"figure_progressive_33_dc", [] { return progressive(8192, 8192, repeated(dc_scan(), dc_scan(), 32)); }},
        {"figure_progressive_dc_and_32_refinements",
         [] { return progressive(8192, 8192, repeated(dc_scan(), {1, 0, 1, 0, 0, 0, 0x10}, 32)); }},
        {"figure_progressive_band_end_of_block",
         [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x00)}); }},
        {"figure_progressive_band_1_bit", [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x01)}); }},
        {"figure_progressive_band_16_bit", [] { return progressive(8192, 8192, {dc_scan(), band_scan(16, 0x01)}); }},
        {"figure_progressive_refinement_end_of_block",
         [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x00, 0x10)}); }},
        {"figure_progressive_band_1_bit_then_refinement_end_of_block",
         [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x01, 0x01), band_scan(1, 0x00, 0x10)}); }},
        {"figure_progressive_band_1_bit_then_refinement_end_of_block_runs",
         [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x01, 0x01), band_scan(1, 0xE0, 0x10)}); }},
        {"figure_progressive_band_1_bit_then_refinement_1_bit",
         [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x01, 0x01), band_scan(1, 0x01, 0x10)}); }},
        {"figure_progressive_refinement_1_bit",
         [] { return progressive(8192, 8192, {dc_scan(), band_scan(1, 0x01, 0x10)}); }},
    };
    return all;
}

// The files, written into a folder that stays the current directory while
// the benchmarks run.
struct bench_images {
    // contents.push_back runs in the same order as files(), so contents[i] belongs to files()[i].
    // A failed reference is still written, as an empty file.
    bench_images()
    {
        for (const bench_file& file : files()) {
            contents.push_back(file.make());
            folder.write(std::string(file.name) + ".jpg", contents.back());
        }
    }

    // Declared before contents, so the folder exists before the constructor body writes into it.
    temp_dir folder;
    std::vector<bytes> contents;
};

const bench_images& images()
{
    // The static makes the files once, on the first benchmark that runs. Load and decode
    // benchmarks then share them.
    static const bench_images made;
    return made;
}

void load_texture(benchmark::State& state, const std::string& path)
{
    // Called only for its side effect: the load below reads the file by path, so the file must
    // already be on disk.
    images();
    demo_filesystem filesystem;
    console_capture quiet;
    filesystem.open(); // no "demo.dat" here: loose files
    texture_asset asset;
    asset.path = path;
    bool loaded = false;
    // Unloading inside the loop makes each iteration a whole load. With Iterations(1) there is
    // exactly one.
    for (auto _ : state) {
        loaded = asset.load(filesystem);
        benchmark::DoNotOptimize(asset.get_pixels());
        asset.unload();
    }
    // A refused load is labelled instead of skipped, so its time, spent in the checks, is still
    // reported.
    state.SetLabel(loaded ? "loads" : "refused");
    quiet.take();
}

void decode_only(benchmark::State& state, std::size_t index)
{
    const bytes& file = images().contents[index];
    // Only photo_like_jpeg returns empty bytes here, when cjpeg did not run.
    if (file.empty()) {
        state.SkipWithError("cjpeg (libjpeg-turbo-progs) makes the reference");
        return;
    }
    bool decoded = false;
    for (auto _ : state) {
        image_decode_result result =
            image_decoder_load(file.data(), static_cast<int>(file.size()), static_cast<std::size_t>(8) << 30);
        decoded = result.outcome == image_decoded;
        benchmark::DoNotOptimize(result.pixels);
        image_decoder_free(result.pixels);
    }
    state.SetLabel(decoded ? "decoded" : "not decoded");
}

// The lambda runs during static initialisation, before main. It calls files() but none of the
// makers, so no image is built until a benchmark runs.
const bool registered = [] {
    for (std::size_t i = 0; i < files().size(); ++i) {
        const std::string name = files()[i].name;
        // rfind with position 0 tests whether the name starts with "figure_". Those cases get only
        // a decode benchmark.
        if (name.rfind("figure_", 0) != 0) {
            // name is captured by value because the loop's string is gone by the time the
            // benchmark runs.
            benchmark::RegisterBenchmark(("load/" + name).c_str(), [name](benchmark::State& state) {
                load_texture(state, name + ".jpg");
            })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        }
        // The index, not the name, is captured, because decode_only finds the bytes in memory by
        // position.
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), [i](benchmark::State& state) {
            decode_only(state, i);
        })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    }
    return true;
}();

} // namespace
