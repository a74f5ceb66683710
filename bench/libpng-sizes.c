/* Sizes of PNG files against what libpng writes for the same pixels at its defaults (zlib's
 * default level and strategy, adaptive filtering), for the benchmark's size comparison.
 *
 *     libpng-sizes FILE.png...
 *
 * Reads each file with libpng's simplified API in its own format (8 or 16 bits, grey or
 * colour, with or without alpha; palettes as their colours) and writes it again into memory.
 * Prints one line per file (its size, libpng's size) and the totals with their ratio. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    unsigned long long ours = 0, theirs = 0;
    for (int i = 1; i < argc; ++i) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, argv[i])) {
            fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        image.format &= ~PNG_FORMAT_FLAG_COLORMAP;
        void* pixels = malloc(PNG_IMAGE_SIZE(image));
        if (!pixels || !png_image_finish_read(&image, NULL, pixels, 0, NULL)) {
            fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        png_alloc_size_t size = 0;
        if (!png_image_write_get_memory_size(image, size, 0, pixels, 0, NULL)) {
            fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        void* out = malloc(size);
        if (!out || !png_image_write_to_memory(&image, out, &size, 0, pixels, 0, NULL)) {
            fprintf(stderr, "%s: %s\n", argv[i], image.message);
            return 1;
        }
        FILE* f = fopen(argv[i], "rb");
        fseek(f, 0, SEEK_END);
        const long own = ftell(f);
        fclose(f);
        printf("%s %ld %lu\n", argv[i], own, (unsigned long)size);
        ours += (unsigned long long)own;
        theirs += size;
        free(out);
        free(pixels);
        png_image_free(&image);
    }
    printf("total %llu %llu ratio %.4f\n", ours, theirs, theirs ? (double)ours / theirs : 0.0);
    return 0;
}
