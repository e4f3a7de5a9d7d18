// texture_decode_bench: one texture_asset load (read, checks and decode) and
// unload of a 4096 x 2560 image from a loose file, for every format the
// player reads, beside the packaged libstb reading the same file and
// decoding it with stbi_load_from_memory: the cost of admission over the
// bare decoder. Content is a smooth pattern with some grain, so that every
// encoder meets content like a photograph's. PNG, baseline JPEG, BMP, TGA
// and HDR are written by stb_image_write and PNM by hand; progressive JPEG,
// GIF (256 colours) and PSD by ImageMagick's convert from a PPM (cases whose
// file it could not make report an error). Run by hand:
// build-release/tests/texture_decode_bench
#include "data/demo_filesystem.h"
#include "data/texture_asset.h"
#include "support/console_capture.h"
#include "support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int width = 4096;
constexpr int height = 2560;

std::vector<uint8_t> photo_like_pixels()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 29) - 4;
            const double u = x / double(width), v = y / double(height);
            const double shade[3] = {0.5 + 0.5 * std::sin(u * 9 + v * 3), 0.5 + 0.5 * std::cos(v * 7 - u * 2),
                                     0.5 + 0.5 * std::sin((u + v) * 5)};
            for (int c = 0; c < 3; ++c) {
                const int value = static_cast<int>(shade[c] * 230) + grain + 12;
                pixels[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(value);
            }
        }
    }
    return pixels;
}

void append_to(void* context, void* bytes, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
}

std::vector<uint8_t> ppm_of(const std::vector<uint8_t>& pixels)
{
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

std::vector<float> linear_of(const std::vector<uint8_t>& pixels)
{
    std::vector<float> values(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        values[i] = pixels[i] / 255.0f;
    return values;
}

void convert_with_imagemagick(const std::string& options, const std::string& output)
{
    const std::string command = "convert photo.ppm " + options + " " + output + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::remove(output.c_str());
}

// The files, written into a folder that stays the current directory while
// the benchmarks run.
struct bench_images {
    bench_images()
    {
        const std::vector<uint8_t> pixels = photo_like_pixels();
        std::vector<uint8_t> png, jpeg, bmp, tga, hdr;
        stbi_write_png_to_func(append_to, &png, width, height, 3, pixels.data(), width * 3);
        stbi_write_jpg_to_func(append_to, &jpeg, width, height, 3, pixels.data(), 85); // baseline, 4:2:0
        stbi_write_bmp_to_func(append_to, &bmp, width, height, 3, pixels.data());
        stbi_write_tga_to_func(append_to, &tga, width, height, 3, pixels.data()); // run-length coded
        stbi_write_hdr_to_func(append_to, &hdr, width, height, 3, linear_of(pixels).data());
        folder.write("photo.png", png);
        folder.write("photo.jpg", jpeg);
        folder.write("photo.bmp", bmp);
        folder.write("photo.tga", tga);
        folder.write("photo.hdr", hdr);
        folder.write("photo.ppm", ppm_of(pixels));
        convert_with_imagemagick("-interlace JPEG -quality 85", "photo-progressive.jpg");
        convert_with_imagemagick("-colors 256", "photo.gif");
        convert_with_imagemagick("", "photo.psd");
    }

    temp_dir folder;
};

const bench_images& images()
{
    static const bench_images made;
    return made;
}

// As the player loads a loose texture.
void load_texture(benchmark::State& state, const char* path)
{
    images();
    demo_filesystem filesystem;
    console_capture quiet;
    filesystem.open(); // no "demo.dat" here: loose files
    texture_asset asset;
    asset.path = path;
    for (auto _ : state) {
        if (!asset.load(filesystem)) {
            state.SkipWithError("the texture did not load");
            break;
        }
        benchmark::DoNotOptimize(asset.get_pixels());
        asset.unload();
    }
    quiet.take();
}

bool read_whole_file(const char* path, std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    const bool read = size > 0 && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return read;
}

// The reference: the packaged decoder alone, reading the same file first.
void decode_with_packaged_stb(benchmark::State& state, const char* path)
{
    images();
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = read_whole_file(path, bytes)
                                    ? stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h,
                                                            &channels, 0)
                                    : nullptr;
        if (!pixels) {
            state.SkipWithError("the packaged decoder did not decode the file");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

// Other programs share the machine: the least time of the repetitions
// (--benchmark_repetitions) is the steadiest figure beside the median.
double least(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

} // namespace

#define TEXTURE_BENCHMARK(function, format, file)                                                                     \
    BENCHMARK_CAPTURE(function, format, file)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", least)
#define TEXTURE_BENCHMARKS(format, file)                                                                              \
    TEXTURE_BENCHMARK(load_texture, format, file);                                                                    \
    TEXTURE_BENCHMARK(decode_with_packaged_stb, format, file)

TEXTURE_BENCHMARKS(png, "photo.png");
TEXTURE_BENCHMARKS(baseline_jpeg, "photo.jpg");
TEXTURE_BENCHMARKS(progressive_jpeg, "photo-progressive.jpg");
TEXTURE_BENCHMARKS(gif, "photo.gif");
TEXTURE_BENCHMARKS(bmp, "photo.bmp");
TEXTURE_BENCHMARKS(tga, "photo.tga");
TEXTURE_BENCHMARKS(psd, "photo.psd");
TEXTURE_BENCHMARKS(hdr, "photo.hdr");
TEXTURE_BENCHMARKS(pnm, "photo.ppm");
