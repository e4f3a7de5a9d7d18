/* image_decoder: stb_image built with the allocator and assertion of a
 * decode scope. A scope lists the blocks its decode holds; when the decoder
 * asks for more than the budget, when the system has no memory, or when one
 * of its assertions fails, the scope frees every block and the decode
 * resumes, failed, where the scope was opened (longjmp: the decoder is C and
 * keeps all its state in those blocks and its own stack frames). The build
 * (CMake) zero-initialises automatic variables here, so that no stack array
 * of the decoder reaches the pixels either; a large clear of the decoder
 * drops whole pages rather than writing zeros over them. */
#include "data/image_decoder.h"

#include "platform/zero_fill.h"

#include <limits.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

static void* scope_malloc(size_t size);
static void* scope_realloc(void* block, size_t size);
static void scope_free(void* block);
static void scope_assertion_failed(void);

/* The decoder clears the blocks of a GIF frame (the image, the background
 * and a byte a pixel) just after allocating them, already zero-filled;
 * writing zeros would make every page of a background that the first frame
 * never reads resident. From 32 MiB up glibc maps a block afresh (its
 * largest mmap threshold, unless tuned higher), so its pages are untouched
 * and dropping them costs nothing: such a clear gives them back instead.
 * Smaller blocks are mostly reused heap, where writing zeros is cheaper than
 * faulting pages in again. */
static const size_t large_clear_size = (size_t)32 << 20;

/* The decoder's memset: its many small ones (a JPEG block's coefficients,
 * Huffman tables) stay the compiler's own. */
static inline void* clear_bytes(void* destination, int value, size_t count)
{
    if (value == 0 && count >= large_clear_size)
        return zero_fill(destination, count);
    return memset(destination, value, count);
}

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO            /* every file is read into memory first */
#define STBI_MAX_DIMENSIONS 16384 /* the player's own limit a side */
#define STBI_MALLOC(size) scope_malloc(size)
#define STBI_REALLOC(block, size) scope_realloc(block, size)
#define STBI_FREE(block) scope_free(block)
#define STBI_ASSERT(condition) ((condition) ? (void)0 : scope_assertion_failed())
/* The header declares stbi_set_unpremultiply_on_load_thread and defines it
 * under another name: a static build would declare a function it never
 * defines. */
#define stbi__unpremultiply_on_load_thread stbi_set_unpremultiply_on_load_thread
#define memset clear_bytes /* the decoder's own clearing only */
#include <stb_image.h>
#undef memset

#ifndef STBI_THREAD_LOCAL
#define STBI_THREAD_LOCAL /* a compiler without thread-local storage: decode on one thread */
#endif

/* Put before every block: the scope's list, and the size that realloc and
 * the budget need. The union keeps the block aligned as malloc aligns. */
typedef union block_header {
    struct {
        union block_header* previous; /* the scope's next older block, or null */
        union block_header* next;     /* the scope's next newer block, or null */
        size_t size;                  /* bytes the decoder asked for */
    } link;
    max_align_t alignment;
} block_header;

typedef struct decode_scope {
    jmp_buf abandon;              /* where a failed decode resumes */
    block_header* newest;         /* the last block of the list of live blocks, or null */
    size_t live;                  /* bytes of the live blocks; never more than budget */
    size_t peak;                  /* the most live ever was */
    size_t budget;                /* the most live may be */
    image_decode_outcome failure; /* why the decode was abandoned */
    size_t written_whole;         /* size of the next block the decoder writes whole before reading it; 0 for none */
} decode_scope;

/* The scope of the decode running on this thread: set by open_scope and
 * cleared by close_scope around every call into the decoder. */
static STBI_THREAD_LOCAL decode_scope* current_scope;

static void link_block(decode_scope* scope, block_header* header, size_t size)
{
    header->link.size = size;
    header->link.next = NULL;
    header->link.previous = scope->newest;
    if (scope->newest)
        scope->newest->link.next = header;
    scope->newest = header;
    scope->live += size;
    if (scope->live > scope->peak)
        scope->peak = scope->live;
}

static void unlink_block(decode_scope* scope, block_header* header)
{
    if (header->link.previous)
        header->link.previous->link.next = header->link.next;
    if (header->link.next)
        header->link.next->link.previous = header->link.previous;
    else
        scope->newest = header->link.previous;
    scope->live -= header->link.size;
}

static void free_all_blocks(decode_scope* scope)
{
    while (scope->newest) {
        block_header* header = scope->newest;
        unlink_block(scope, header);
        free(header);
    }
}

static _Noreturn void abandon_decode(decode_scope* scope, image_decode_outcome why)
{
    scope->failure = why;
    longjmp(scope->abandon, 1);
}

static block_header* header_of(void* block) { return (block_header*)block - 1; }

/* Every block is zero-filled but the one that the per-format code below
 * names as written whole (expect_written_whole): zeroing reused heap for an
 * image that the decoder then overwrites would cost a tenth of a decode. */
static block_header* allocate_block(decode_scope* scope, size_t size)
{
    block_header* header;
    if (size != scope->written_whole)
        return (block_header*)calloc(1, sizeof(block_header) + size);
    scope->written_whole = 0;
    header = (block_header*)malloc(sizeof(block_header) + size);
    if (header)
        memset(header, 0, sizeof *header);
    return header;
}

/* live never passes budget, so budget - live cannot wrap, and a size within
 * it plus a header cannot overflow (budgets are far below SIZE_MAX). */
static void* scope_malloc(size_t size)
{
    decode_scope* scope = current_scope;
    block_header* header;
    if (size > scope->budget - scope->live)
        abandon_decode(scope, image_over_budget);
    header = allocate_block(scope, size);
    if (!header)
        abandon_decode(scope, image_not_decoded);
    link_block(scope, header, size);
    return header + 1;
}

/* The bytes a block grows by are zero-filled like a new block's. */
static void* scope_realloc(void* block, size_t size)
{
    decode_scope* scope = current_scope;
    block_header* header;
    block_header* moved;
    size_t old_size;
    if (!block)
        return scope_malloc(size);
    header = header_of(block);
    old_size = header->link.size;
    if (size > old_size && size - old_size > scope->budget - scope->live)
        abandon_decode(scope, image_over_budget);
    unlink_block(scope, header);
    moved = (block_header*)realloc(header, sizeof(block_header) + size);
    if (!moved) {
        link_block(scope, header, old_size); /* still valid: freed with the rest */
        abandon_decode(scope, image_not_decoded);
    }
    if (size > old_size)
        memset((unsigned char*)(moved + 1) + old_size, 0, size - old_size);
    link_block(scope, moved, size);
    return moved + 1;
}

static void scope_free(void* block)
{
    block_header* header;
    if (!block)
        return;
    header = header_of(block);
    unlink_block(current_scope, header);
    free(header);
}

static void scope_assertion_failed(void) { abandon_decode(current_scope, image_inconsistent); }

/* One call into the decoder and what it gives back. */
typedef struct decode_job {
    const unsigned char* bytes; /* the file */
    int length;                 /* its length */
    int width;                  /* as the decoder states it */
    int height;
    int channels;
    unsigned char* pixels;      /* the decoded image, or null */
    int found;                  /* image_decoder_info's answer */
} decode_job;

/* Runs work in a new scope; 0 when the scope abandoned the decode. The job
 * and the scope belong to the caller, so longjmp leaves them intact. */
static int run_guarded(decode_scope* scope, void (*work)(decode_job*), decode_job* job)
{
    if (setjmp(scope->abandon) != 0)
        return 0;
    work(job);
    return 1;
}

static void open_scope(decode_scope* scope, size_t budget)
{
    memset(scope, 0, sizeof *scope);
    scope->budget = budget;
    current_scope = scope;
}

/* Hands pixels (a block of the scope) to the caller and frees whatever else
 * the decoder left; false when pixels is not a block of the scope. */
static int close_scope(decode_scope* scope, unsigned char* pixels)
{
    block_header* header;
    int found = pixels == NULL;
    for (header = scope->newest; header && !found; header = header->link.previous)
        found = header + 1 == (block_header*)pixels;
    if (found && pixels)
        unlink_block(scope, header_of(pixels));
    free_all_blocks(scope);
    current_scope = NULL;
    return found;
}

/* ---- what the decoder is asked, per format ---- */

/* Names the size of the next block that the decoder writes whole before it
 * reads it. Before it decodes any format the decoder probes for a JPEG with
 * a block of its JPEG state that it does not clear: a size equal to that
 * one is not named, so that the probe's block stays zero-filled. */
static void expect_written_whole(size_t bytes)
{
    if (bytes != sizeof(stbi__jpeg))
        current_scope->written_whole = bytes;
}

/* A PNM header number as the decoder reads it, stopped from growing past
 * what the decisions below need (the decoder's own reader overflows). */
static int pnm_number(stbi__context* s, char* c)
{
    int value = 0;
    while (!stbi__at_eof(s) && stbi__pnm_isdigit(*c)) {
        if (value <= 65535)
            value = value * 10 + (*c - '0');
        *c = (char)stbi__get8(s);
    }
    return value;
}

/* A PNM header as the decoder reads it. */
typedef struct pnm_header {
    int width;         /* as stated, or past 65535 for any larger number */
    int height;
    int largest;       /* the largest sample value */
    int channels;      /* 1 for P5, 3 for P6 */
    size_t data_start; /* where the samples start: just past the character after the largest value */
} pnm_header;

/* False for bytes that are not a PNM. */
static int read_pnm_header(const decode_job* job, pnm_header* header)
{
    stbi__context s;
    char c;
    stbi__start_mem(&s, job->bytes, job->length);
    if (!stbi__pnm_test(&s))
        return 0;
    header->channels = job->bytes[1] == '6' ? 3 : 1;
    c = (char)stbi__get8(&s);
    stbi__pnm_skip_whitespace(&s, &c);
    header->width = pnm_number(&s, &c);
    stbi__pnm_skip_whitespace(&s, &c);
    header->height = pnm_number(&s, &c);
    stbi__pnm_skip_whitespace(&s, &c);
    header->largest = pnm_number(&s, &c);
    header->data_start = (size_t)(s.img_buffer - s.img_buffer_original);
    return 1;
}

/* The decoder copies a PNM's samples into its block in one piece when the
 * file holds them all, and leaves the block as it was otherwise. */
static void expect_pnm_samples_written_whole(const decode_job* job, const pnm_header* header)
{
    const size_t bytes = (size_t)header->width * (size_t)header->height * (size_t)header->channels *
                         (header->largest > 255 ? 2u : 1u);
    if (header->width <= 65535 && header->height <= 65535 && (size_t)job->length >= header->data_start &&
        (size_t)job->length - header->data_start >= bytes)
        expect_written_whole(bytes);
}

/* Each sample of 0..largest as 0..255, rounded to the nearest; a sample
 * past largest (a damaged file) is 255. Looked up in a table of largest + 1
 * bytes, within the 1 MiB the budget allows for a decoder's own state: a
 * division per sample would take longer than the rest of the decode. */
static unsigned char* scaled_samples_table(unsigned largest)
{
    unsigned char* table = (unsigned char*)scope_malloc((size_t)largest + 1);
    unsigned sample;
    for (sample = 0; sample <= largest; ++sample)
        table[sample] = (unsigned char)((sample * 255u + largest / 2u) / largest);
    return table;
}

static unsigned char scaled_sample(const unsigned char* table, unsigned largest, unsigned sample)
{
    return sample > largest ? 255 : table[sample];
}

/* The decoder keeps PNM samples as stored: 8-bit ones unscaled, and 16-bit
 * ones big-endian, of which it then takes the low byte as if they were in
 * the machine's order. Any range but 255 is therefore decoded here: a
 * 16-bit one through the decoder's 16-bit entry point, each sample scaled
 * into the same buffer (the full range keeps its high byte, within one of
 * the scaled value), an 8-bit one scaled where it stands. */
static void load_16_bit_pnm(decode_job* job, unsigned largest)
{
    stbi_us* samples = stbi_load_16_from_memory(job->bytes, job->length, &job->width, &job->height, &job->channels, 0);
    const unsigned char* stored = (const unsigned char*)samples;
    unsigned char* texels = (unsigned char*)samples;
    unsigned char* table;
    size_t count, i;
    if (!samples)
        return;
    count = (size_t)job->width * (size_t)job->height * (size_t)job->channels;
    if (largest == 65535) {
        for (i = 0; i < count; ++i) /* texel i is written after sample i is read, never before a later one */
            texels[i] = stored[2 * i];
    } else {
        table = scaled_samples_table(largest);
        for (i = 0; i < count; ++i)
            texels[i] = scaled_sample(table, largest, (unsigned)stored[2 * i] << 8 | stored[2 * i + 1]);
        scope_free(table);
    }
    job->pixels = (unsigned char*)scope_realloc(samples, count);
}

static void load_8_bit_pnm(decode_job* job, unsigned largest)
{
    unsigned char* table;
    size_t count, i;
    job->pixels = stbi_load_from_memory(job->bytes, job->length, &job->width, &job->height, &job->channels, 0);
    if (!job->pixels || largest == 255)
        return;
    table = scaled_samples_table(largest);
    count = (size_t)job->width * (size_t)job->height * (size_t)job->channels;
    for (i = 0; i < count; ++i)
        job->pixels[i] = scaled_sample(table, largest, job->pixels[i]);
    scope_free(table);
}

/* A largest value of 0 leaves no range to scale from: refused, as netpbm
 * refuses it. Past 65535 the decoder refuses the file itself. */
static void load_pnm(decode_job* job, const pnm_header* header)
{
    if (header->largest == 0)
        return;
    expect_pnm_samples_written_whole(job, header);
    if (header->largest > 255)
        load_16_bit_pnm(job, (unsigned)header->largest);
    else
        load_8_bit_pnm(job, (unsigned)header->largest);
}

/* ---- BMP with the 12-byte OS/2 header ---- */

enum {
    bmp_file_header_size = 14,
    os2_info_header_size = 12,
    windows_info_header_size = 40,
    os2_palette_entry_size = 3,
    windows_palette_entry_size = 4,
};

static unsigned read_le(const unsigned char* bytes, int length, int at, int size)
{
    unsigned value = 0;
    int i;
    for (i = size - 1; i >= 0; --i)
        value = value << 8 | (at + i < length ? bytes[at + i] : 0u);
    return value;
}

static void write_le(unsigned char* out, unsigned value, int size)
{
    int i;
    for (i = 0; i < size; ++i)
        out[i] = (unsigned char)(value >> (8 * i));
}

/* The palette that an OS/2 BMP's bits per pixel (1, 4 or 8) indexes, or 0
 * for a file the decoder reads right by itself. */
static int os2_palette_bits(const decode_job* job)
{
    int bits;
    if (job->length < 2 || job->bytes[0] != 'B' || job->bytes[1] != 'M' ||
        read_le(job->bytes, job->length, 14, 4) != os2_info_header_size)
        return 0;
    bits = (int)read_le(job->bytes, job->length, 24, 2);
    return bits == 1 || bits == 4 || bits == 8 ? bits : 0;
}

/* The decoder reckons an OS/2 palette four entries short of the room before
 * the pixel data (it subtracts the 24 bytes of a Windows header's fields
 * instead of 12): the last entries read as black, and a two-colour file
 * reads none and starts its rows late. The file is handed to it as the same
 * picture with a 40-byte header and 4-byte palette entries, which it reads
 * right: every entry that fits before the pixel data, up to the 2^bits the
 * pixels can index, then the pixel data from where the file puts it. Bytes
 * past the file's end read as 0, as the decoder reads them; with no room
 * for an entry the palette is empty and the decoder refuses the file, as it
 * refuses a Windows one. The copy is the file's pixel data and at most
 * 1078 bytes more, held in the decode's scope and so counted in its budget. */
static unsigned char* os2_bmp_as_windows_bmp(const decode_job* job, int bits, int* copy_length)
{
    const unsigned char* in = job->bytes;
    const unsigned offset = read_le(in, job->length, 10, 4);
    const unsigned palette_start = bmp_file_header_size + os2_info_header_size;
    const unsigned room = offset > palette_start ? (offset - palette_start) / os2_palette_entry_size : 0;
    const unsigned entries = room < (1u << bits) ? room : (1u << bits);
    const unsigned pixel_bytes = offset < (unsigned)job->length ? (unsigned)job->length - offset : 0;
    const unsigned new_offset = bmp_file_header_size + windows_info_header_size + entries * windows_palette_entry_size;
    unsigned char* out;
    unsigned i;
    if (offset > (unsigned)INT_MAX || pixel_bytes > (unsigned)INT_MAX - new_offset)
        return NULL; /* the decoder refuses an offset past INT_MAX */
    *copy_length = (int)(new_offset + pixel_bytes);
    out = (unsigned char*)scope_malloc((size_t)*copy_length); /* zero-filled */
    out[0] = 'B';
    out[1] = 'M';
    write_le(out + 2, (unsigned)*copy_length, 4);
    write_le(out + 10, new_offset, 4);
    write_le(out + 14, windows_info_header_size, 4);
    write_le(out + 18, read_le(in, job->length, 18, 2), 4); /* width */
    write_le(out + 22, read_le(in, job->length, 20, 2), 4); /* height: unsigned, so bottom row first */
    write_le(out + 26, read_le(in, job->length, 22, 2), 2); /* planes, which the decoder checks */
    write_le(out + 28, (unsigned)bits, 2);
    for (i = 0; i < entries; ++i) { /* blue, green, red */
        const unsigned entry = palette_start + i * os2_palette_entry_size;
        write_le(out + bmp_file_header_size + windows_info_header_size + i * windows_palette_entry_size,
                 read_le(in, job->length, (int)entry, os2_palette_entry_size), os2_palette_entry_size);
    }
    if (pixel_bytes)
        memcpy(out + new_offset, in + offset, pixel_bytes);
    return out;
}

static void load_os2_bmp(decode_job* job, int bits)
{
    int copy_length = 0;
    unsigned char* copy = os2_bmp_as_windows_bmp(job, bits, &copy_length);
    if (!copy)
        return;
    job->pixels = stbi_load_from_memory(copy, copy_length, &job->width, &job->height, &job->channels, 0);
    scope_free(copy);
}

/* ---- PIC ---- */

static int is_pic(const decode_job* job)
{
    stbi__context s;
    stbi__start_mem(&s, job->bytes, job->length);
    return stbi__pic_test(&s);
}

/* The PIC decoder converts its RGBA buffer to the file's channels even when
 * reading the pixels failed and the buffer is gone; asking for RGBA skips
 * that conversion, and a picture without alpha drops it here instead. */
static void load_pic(decode_job* job)
{
    unsigned char* rgba = stbi_load_from_memory(job->bytes, job->length, &job->width, &job->height, &job->channels, 4);
    size_t count, i;
    if (!rgba || job->channels == 4) {
        job->pixels = rgba;
        return;
    }
    count = (size_t)job->width * (size_t)job->height;
    job->pixels = (unsigned char*)scope_malloc(count * 3);
    for (i = 0; i < count; ++i)
        memcpy(job->pixels + 3 * i, rgba + 4 * i, 3);
    scope_free(rgba);
}

/* ---- JPEG ---- */

/* The decoder's last block for a JPEG is its image (the file's channels, or
 * RGB for four: one byte a sample and one more), which its colour
 * conversion writes pixel by pixel, row by row, from the component planes
 * (zero-filled) before anything reads it. That size is the image's alone
 * unless it equals the decoder's state (see expect_written_whole), a row
 * buffer (width + 3) or a plane or coefficient block (sides in multiples of
 * 8, plus 15: 15 more than a multiple of 64), which the exceptions leave
 * zero-filled. */
static void expect_jpeg_image_written_whole(const decode_job* job)
{
    stbi__context s;
    int width, height, channels;
    size_t bytes;
    stbi__start_mem(&s, job->bytes, job->length);
    if (!stbi__jpeg_info(&s, &width, &height, &channels))
        return;
    bytes = (size_t)(channels >= 3 ? 3 : 1) * (size_t)width * (size_t)height + 1;
    if (bytes != (size_t)width + 3 && bytes % 64 != 15)
        expect_written_whole(bytes);
}

static void load_pixels(decode_job* job)
{
    pnm_header pnm;
    const int os2_bits = os2_palette_bits(job);
    if (read_pnm_header(job, &pnm))
        load_pnm(job, &pnm);
    else if (os2_bits)
        load_os2_bmp(job, os2_bits);
    else if (is_pic(job))
        load_pic(job);
    else {
        expect_jpeg_image_written_whole(job);
        job->pixels = stbi_load_from_memory(job->bytes, job->length, &job->width, &job->height, &job->channels, 0);
    }
}

static void read_info(decode_job* job)
{
    job->found = stbi_info_from_memory(job->bytes, job->length, &job->width, &job->height, &job->channels);
}

/* ---- the interface ---- */

/* Reading a header takes no more than the decoder's own state (its largest,
 * the GIF decoder's, is under 40 KiB). */
static const size_t info_budget = (size_t)1 << 20;

int image_decoder_info(const unsigned char* bytes, int length, int* width, int* height, int* channels)
{
    decode_scope scope;
    decode_job job;
    memset(&job, 0, sizeof job);
    job.bytes = bytes;
    job.length = length;
    open_scope(&scope, info_budget);
    if (!run_guarded(&scope, read_info, &job))
        job.found = 0;
    close_scope(&scope, NULL);
    if (!job.found)
        return 0;
    *width = job.width;
    *height = job.height;
    *channels = job.channels;
    return 1;
}

image_decode_result image_decoder_load(const unsigned char* bytes, int length, size_t budget)
{
    decode_scope scope;
    decode_job job;
    image_decode_result result;
    memset(&job, 0, sizeof job);
    memset(&result, 0, sizeof result);
    job.bytes = bytes;
    job.length = length;
    open_scope(&scope, budget);
    if (!run_guarded(&scope, load_pixels, &job)) {
        job.pixels = NULL;
        result.outcome = scope.failure;
    } else {
        result.outcome = job.pixels ? image_decoded : image_not_decoded;
    }
    result.peak_bytes = scope.peak;
    if (!close_scope(&scope, job.pixels)) {
        job.pixels = NULL;
        result.outcome = image_inconsistent;
    }
    if (job.pixels) {
        result.pixels = job.pixels;
        result.width = job.width;
        result.height = job.height;
        result.channels = job.channels;
    }
    return result;
}

void image_decoder_free(void* pixels)
{
    if (pixels)
        free(header_of(pixels));
}
