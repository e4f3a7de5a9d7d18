// image_files: byte layouts of the test images; PNG CRCs and streams by zlib.
#include "support/image_files.h"

#include <algorithm>
#include <zlib.h>

namespace image_files {

namespace {

// Writes the low count bytes of value, most significant first, and drops any higher bytes; for
// example, 0x0102 with count 2 gives 01 02.
void append_be(bytes& out, std::uint32_t value, int count)
{
    for (int at = count - 1; at >= 0; --at)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * at)));
}

// The little-endian counterpart of append_be: 0x0102 with count 2 gives 02 01.
void append_le(bytes& out, std::uint32_t value, int count)
{
    for (int at = 0; at < count; ++at)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * at)));
}

// LZW codes packed least significant bit first, each at the size the
// decoder reads it: its table grows by one code after every code but the
// first after a clear, and the size with the table up to 12 bits.
bytes pack_gif_codes(int root_bits, const std::vector<int>& codes)
{
    // With 2-bit roots the clear code is 4, the end code is 5, and the first code the table adds
    // is 6.
    const int clear = 1 << root_bits;
    // previous is -1 until a code follows a clear, because the first code after a clear adds no
    // table entry.
    int code_size = root_bits + 1, available = clear + 2, previous = -1;
    std::uint32_t bits = 0;
    int bit_count = 0;
    bytes packed;
    for (const int code : codes) {
        // The new code sits above at most 7 pending bits, and a code is at most 12 bits wide, so
        // all of them fit the 32-bit buffer.
        bits |= static_cast<std::uint32_t>(code) << bit_count;
        bit_count += code_size;
        // Emits each whole byte, lowest bits first, and keeps the remainder for the next code.
        for (; bit_count >= 8; bit_count -= 8, bits >>= 8)
            packed.push_back(static_cast<std::uint8_t>(bits));
        // A clear is written at the old width, and only then are the width and table reset.
        if (code == clear) {
            code_size = root_bits + 1;
            available = clear + 2;
            previous = -1;
            continue;
        }
        // Trace with 2-bit roots: clear 4, then 0 leaves available at 6, 6 raises it to 7 and 7
        // raises it to 8; 8 & 7 is 0, so the next code is written at 4 bits.
        if (previous >= 0)
            ++available;
        // The available <= 0x0FFF test stops the width at 12 bits once the table reaches 4096
        // codes.
        if ((available & ((1 << code_size) - 1)) == 0 && available <= 0x0FFF)
            ++code_size;
        previous = code;
    }
    // Flushes the last partial byte, with its unused high bits zero.
    if (bit_count > 0)
        packed.push_back(static_cast<std::uint8_t>(bits));
    return packed;
}

} // namespace

const bytes jpeg_start = {0xFF, 0xD8};
const bytes jpeg_end = {0xFF, 0xD9};

bytes concat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

bytes text(const std::string& characters) { return bytes(characters.begin(), characters.end()); }

// The big-endian length counts only the data, while the CRC covers the type and the data but not
// the length.
bytes png_chunk(const std::string& type, const bytes& data)
{
    bytes out;
    append_be(out, static_cast<std::uint32_t>(data.size()), 4);
    const bytes body = concat({text(type), data});
    out.insert(out.end(), body.begin(), body.end());
    append_be(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))), 4);
    return out;
}

// IHDR holds 13 bytes: width, height, depth, colour type, then compression, filter and interlace,
// all 0.
bytes png_header(std::uint32_t width, std::uint32_t height, int depth, int color_type)
{
    bytes data;
    append_be(data, width, 4);
    append_be(data, height, 4);
    data.insert(data.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(color_type), 0, 0, 0});
    return png_chunk("IHDR", data);
}

bytes png_data(const bytes& filtered_rows)
{
    // compressBound gives a buffer large enough for any input, and the resize trims it to the
    // length compress wrote.
    uLongf length = compressBound(static_cast<uLong>(filtered_rows.size()));
    bytes stream(length);
    compress(stream.data(), &length, filtered_rows.data(), static_cast<uLong>(filtered_rows.size()));
    stream.resize(length);
    return png_chunk("IDAT", stream);
}

bytes png_data_after_empty_blocks(std::size_t empty_blocks, const bytes& filtered_rows)
{
    // A zlib header for deflate with a 32 KiB window that passes the header's divisibility check.
    bytes stream = {0x78, 0x01};
    std::uint32_t bits = 0;
    int bit_count = 0;
    const auto put_bits = [&](std::uint32_t value, int count) {
        bits |= value << bit_count;
        for (bit_count += count; bit_count >= 8; bit_count -= 8, bits >>= 8)
            stream.push_back(static_cast<std::uint8_t>(bits));
    };
    // Each empty block costs 10 bits, so 52000 of them fill 520,000 bits (65,000 bytes) and 53000
    // fill 66,250 bytes, before the stored block.
    for (std::size_t i = 0; i < empty_blocks; ++i)
        put_bits(0b010, 3 + 7); // not final, fixed codes; the end-of-block code is seven zero bits
    // Bits go in lowest first: BFINAL is 1 and BTYPE is 00.
    put_bits(0b001, 3);         // final, stored
    // A stored block's length fields start on a byte boundary, so the remaining bits of the
    // current byte are padded with zeros.
    if (bit_count > 0)
        put_bits(0, 8 - bit_count);
    const auto length = static_cast<std::uint32_t>(filtered_rows.size());
    // LEN and then NLEN, little-endian, with NLEN its ones' complement; only 16 bits are written,
    // so the rows must fit in 65535 bytes.
    stream.insert(stream.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
    stream.insert(stream.end(), filtered_rows.begin(), filtered_rows.end());
    // The zlib trailer is the Adler-32 of the uncompressed rows, big-endian.
    append_be(stream, static_cast<std::uint32_t>(adler32(1, filtered_rows.data(), static_cast<uInt>(length))), 4);
    return png_chunk("IDAT", stream);
}

// The IEND chunk appended last is always 12 bytes, which lets a caller cut it off and add chunks
// before it.
bytes png_file(std::initializer_list<bytes> chunks)
{
    bytes out = text("\x89PNG\r\n\x1a\n");
    for (const bytes& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    const bytes end = png_chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

bytes jpeg_segment(std::uint8_t marker, const bytes& payload)
{
    // The length field counts its own two bytes as well as the payload.
    const auto length = static_cast<std::uint32_t>(payload.size() + 2);
    return concat({{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)}, payload});
}

bytes jpeg_huffman_table(int table_class, int id, const std::vector<int>& counts, std::uint8_t value)
{
    // The class goes in the high nibble and the id in the low nibble.
    bytes out = {static_cast<std::uint8_t>(table_class << 4 | id)};
    std::size_t values = 0;
    // Always 16 count bytes: lengths that counts leaves out are 0, and entries past 16 are
    // ignored.
    for (std::size_t length = 0; length < 16; ++length) {
        const int count = length < counts.size() ? counts[length] : 0;
        out.push_back(static_cast<std::uint8_t>(count));
        values += static_cast<std::size_t>(count);
    }
    // Every code gets the same value byte, one for each code counted; for example, {0, 1} is one
    // 2-bit code.
    out.insert(out.end(), values, value);
    return out;
}

bytes jpeg_frame(std::uint8_t marker, int width, int height, int components)
{
    // 8-bit precision, then height before width, each in two big-endian bytes.
    bytes payload = {8};
    append_be(payload, static_cast<std::uint32_t>(height), 2);
    append_be(payload, static_cast<std::uint32_t>(width), 2);
    payload.push_back(static_cast<std::uint8_t>(components));
    // Component ids run from 1, each with 1x1 sampling and quantization table 0.
    for (int id = 1; id <= components; ++id)
        payload.insert(payload.end(), {static_cast<std::uint8_t>(id), 0x11, 0});
    return jpeg_segment(marker, payload);
}

bytes jpeg_scan(const std::vector<std::uint8_t>& selectors, int start, int end, int approximation)
{
    bytes payload = {static_cast<std::uint8_t>(selectors.size())};
    for (std::size_t i = 0; i < selectors.size(); ++i)
        payload.insert(payload.end(), {static_cast<std::uint8_t>(i + 1), selectors[i]});
    // Spectral start, spectral end and the successive-approximation byte follow the components.
    payload.insert(payload.end(), {static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end),
                                   static_cast<std::uint8_t>(approximation)});
    return jpeg_segment(0xDA, payload);
}

bytes jpeg_quantization()
{
    // Byte 0 sets 8-bit precision and table 0; all 64 entries are 1.
    bytes payload(65, 1);
    payload[0] = 0;
    return jpeg_segment(0xDB, payload);
}

bytes small_jpeg()
{
    // An 8x8 grey baseline file whose scan data is two zero bytes.
    return concat({jpeg_start, jpeg_quantization(), jpeg_frame(0xC0, 8, 8, 1),
                   jpeg_segment(0xC4, concat({jpeg_huffman_table(0, 0, {0, 1}, 0),
                                              jpeg_huffman_table(1, 0, {0, 1}, 0)})),
                   jpeg_scan({0x00}, 0, 63, 0), bytes{0x00, 0x00}, jpeg_end});
}

bytes jpeg_of_zero_bit_scans(std::uint8_t frame_marker, int width, int height,
                             const std::vector<jpeg_zero_bit_scan>& scans)
{
    // Builds the counts for a single code of the given length, which must be 1 to 16 to index the
    // vector.
    const auto one_code = [](int length) {
        std::vector<int> counts(16, 0);
        counts[static_cast<std::size_t>(length - 1)] = 1;
        return counts;
    };
    bytes file = concat({jpeg_start, jpeg_quantization(), jpeg_frame(frame_marker, width, height, 1)});
    // Each scan is preceded by its own DHT, which redefines table 0 of both classes, and is
    // followed by one zero byte of data.
    for (const jpeg_zero_bit_scan& scan : scans) {
        const bytes tables = concat({jpeg_huffman_table(0, 0, one_code(scan.dc_length), scan.dc_value),
                                     jpeg_huffman_table(1, 0, one_code(scan.ac_length), scan.ac_value)});
        file = concat({file, jpeg_segment(0xC4, tables), jpeg_scan({0x00}, scan.start, scan.end, scan.approximation),
                       bytes{0x00}});
    }
    return concat({file, jpeg_end});
}

bytes gif(int width, int height, int root_bits, const std::vector<int>& codes)
{
    bytes out = text("GIF89a");
    append_le(out, static_cast<std::uint32_t>(width), 2);
    append_le(out, static_cast<std::uint32_t>(height), 2);
    // Without codes the file is the screen only: no colour table, no frame and no trailer.
    if (codes.empty()) {
        out.insert(out.end(), {0, 0, 0});
        return out;
    }
    const int colours = 1 << root_bits;
    // Flag 0x80 marks a global colour table of 2^root_bits entries, and entry i is grey (i, i, i).
    out.insert(out.end(), {static_cast<std::uint8_t>(0x80 | (root_bits - 1)), 0, 0});
    for (int i = 0; i < colours; ++i)
        out.insert(out.end(), 3, static_cast<std::uint8_t>(i));
    out.push_back(0x2C); // image descriptor: the whole screen, no colour table of its own
    append_le(out, 0, 4);
    append_le(out, static_cast<std::uint32_t>(width), 2);
    append_le(out, static_cast<std::uint32_t>(height), 2);
    // A descriptor packed byte of 0, then the LZW minimum code size.
    out.insert(out.end(), {0, static_cast<std::uint8_t>(root_bits)});
    const bytes packed = pack_gif_codes(root_bits, codes);
    // Data goes in sub-blocks of at most 255 bytes, each led by its length byte.
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
        out.push_back(static_cast<std::uint8_t>(length));
        out.insert(out.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                   packed.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // A zero-length block ends the frame data, and 0x3B ends the file.
    out.insert(out.end(), {0, 0x3B});
    return out;
}

namespace {

// The file header and the info header's size: the size the file states,
// where its pixels start and which info header follows.
bytes bmp_headers_start(std::uint32_t file_size, std::uint32_t pixel_offset, std::uint32_t info_size)
{
    bytes out = text("BM");
    append_le(out, file_size, 4);
    append_le(out, 0, 4);
    append_le(out, pixel_offset, 4);
    append_le(out, info_size, 4);
    return out;
}

} // namespace

bytes bmp(int width, int height, int bits, const bytes& palette, const bytes& pixels)
{
    // 54 is the 14-byte file header plus the 40-byte info header, so the palette follows the
    // headers directly.
    const auto offset = static_cast<std::uint32_t>(54 + palette.size());
    bytes out = bmp_headers_start(offset + static_cast<std::uint32_t>(pixels.size()), offset, 40); // BITMAPINFOHEADER
    append_le(out, static_cast<std::uint32_t>(width), 4);
    append_le(out, static_cast<std::uint32_t>(height), 4);
    append_le(out, 1, 2); // planes
    append_le(out, static_cast<std::uint32_t>(bits), 2);
    // Compression and the other remaining info fields are zero.
    out.resize(54, 0); // no compression, the rest zero
    return concat({out, palette, pixels});
}

bytes os2_bmp(int width, int height, int bits, const bytes& palette, const bytes& pixels, int pixel_offset)
{
    // A negative pixel_offset places the pixels right after the 26-byte headers (14 + 12) and the
    // palette; the stated file size always assumes that layout.
    const auto offset = static_cast<std::uint32_t>(pixel_offset >= 0 ? pixel_offset : 26 + int(palette.size()));
    bytes out = bmp_headers_start(26 + static_cast<std::uint32_t>(palette.size() + pixels.size()), offset,
                                  12); // BITMAPCOREHEADER
    append_le(out, static_cast<std::uint32_t>(width), 2);
    append_le(out, static_cast<std::uint32_t>(height), 2);
    append_le(out, 1, 2); // planes
    append_le(out, static_cast<std::uint32_t>(bits), 2);
    return concat({out, palette, pixels});
}

bytes tga(int width, int height, int bits, std::size_t pixel_bytes)
{
    // Image type 3 for 8 bits and 2 for anything else, with no ID field and no colour map.
    bytes out = {0, 0, static_cast<std::uint8_t>(bits == 8 ? 3 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    append_le(out, static_cast<std::uint32_t>(width), 2);
    append_le(out, static_cast<std::uint32_t>(height), 2);
    // Bits per pixel, then a descriptor byte of 0; the pixel bytes are zeros.
    out.insert(out.end(), {static_cast<std::uint8_t>(bits), 0});
    out.resize(out.size() + pixel_bytes, 0);
    return out;
}

bytes pnm(const std::string& header, std::size_t pixel_bytes, std::uint8_t fill)
{
    bytes out = text(header);
    out.insert(out.end(), pixel_bytes, fill);
    return out;
}

bytes hdr(const std::string& size_line, const bytes& data)
{
    // The blank line ends the header lines, and the size line comes before the pixel data.
    return concat({text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + size_line + "\n"), data});
}

bytes hdr_scanline(int width, std::uint8_t value)
{
    // The bytes 2, 2 and then the width, big-endian, open a run-length scanline.
    bytes out = {2, 2};
    append_be(out, static_cast<std::uint32_t>(width), 2);
    for (int component = 0; component < 4; ++component) {
        // Each of the four components is written as runs of at most 127 pixels, each run a count
        // byte of 128 + run and then value; width 8 gives 4 + 4 * 2 = 12 bytes.
        for (int left = width; left > 0; left -= 127) {
            const int run = left < 127 ? left : 127;
            out.insert(out.end(), {static_cast<std::uint8_t>(128 + run), value});
        }
    }
    return out;
}

bytes pic(int width, int height, const std::vector<pic_packet>& packets, const bytes& data)
{
    // A fixed four-byte start, zero-padded to 88 bytes before the tag.
    bytes out = {0x53, 0x80, 0xF6, 0x34};
    out.resize(88, 0);
    const bytes tag = text("PICT");
    out.insert(out.end(), tag.begin(), tag.end());
    append_be(out, static_cast<std::uint32_t>(width), 2);
    append_be(out, static_cast<std::uint32_t>(height), 2);
    out.resize(out.size() + 8, 0); // ratio, fields, padding
    // Each packet's first byte is 1 when another packet follows and 0 for the last one, followed
    // by size 8, type and channels.
    for (std::size_t i = 0; i < packets.size(); ++i)
        out.insert(out.end(), {static_cast<std::uint8_t>(i + 1 < packets.size()), 8, packets[i].type,
                               packets[i].channels});
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

} // namespace image_files
