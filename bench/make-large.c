/* Writes a large synthetic RGB picture with libvips, streamed, in a few hundred megabytes:
 *     make-large OUT WIDTH HEIGHT
 * OUT is a file name with libvips save options, e.g. "big.jpg[Q=90,subsample-mode=on]".
 * The content stands in for a scan or a photograph: smooth Perlin noise in each channel with a
 * little grain. A tile of 16000 x 2000 pixels is made once in memory and repeated across the
 * picture: a row of the tile is 48000 bytes, more than a deflate window (32 KiB), so PNG and
 * TIFF compression find no match from one copy to the next along a row. */
#include <stdio.h>
#include <stdlib.h>
#include <vips/vips.h>

enum { kTileWidth = 16000, kTileHeight = 2000 };

static VipsImage* tile(VipsObject* scope) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 8);
    for (int band = 0; band < 3; ++band)
        if (vips_perlin(&t[band], kTileWidth, kTileHeight, "cell_size", 300, "uchar", TRUE, "seed",
                        band + 1, NULL))
            return NULL;
    if (vips_bandjoin(t, &t[3], 3, NULL) ||
        vips_gaussnoise(&t[4], kTileWidth, kTileHeight, "sigma", 1.5, "mean", 0.0, NULL) ||
        vips_add(t[3], t[4], &t[5], NULL) || vips_cast_uchar(t[5], &t[6], NULL))
        return NULL;
    /* Computed once; the repeats read it from memory. */
    return vips_image_copy_memory(t[6]);
}

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
    if (argc != 4) {
        fprintf(stderr, "usage: make-large OUT WIDTH HEIGHT\n");
        return 2;
    }
    const int width = atoi(argv[2]), height = atoi(argv[3]);
    VipsObject* scope = (VipsObject*)vips_image_new();
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 3);
    if (!(t[0] = tile(scope)) ||
        vips_replicate(t[0], &t[1], (width + kTileWidth - 1) / kTileWidth,
                       (height + kTileHeight - 1) / kTileHeight, NULL) ||
        vips_extract_area(t[1], &t[2], 0, 0, width, height, NULL) ||
        vips_image_write_to_file(t[2], argv[1], NULL))
        vips_error_exit("%s", argv[1]);
    g_object_unref(scope);
    vips_shutdown();
    return 0;
}
