/* Converts every file to the given extension with libvips, in one process:
 *     vips-batch EXT OUTDIR FILE...
 * The benchmark's stand-in for a libvips batch; each picture is loaded and saved with
 * libvips' defaults. BMP has no saver of its own in libvips and goes through magicksave. */
#include <stdio.h>
#include <string.h>
#include <vips/vips.h>

static void output_path(char *out, size_t size, const char *dir, const char *file,
                        const char *ext) {
    const char *base = strrchr(file, '/');
    base = base ? base + 1 : file;
    const char *dot = strrchr(base, '.');
    const int stem = dot ? (int)(dot - base) : (int)strlen(base);
    snprintf(out, size, "%s/%.*s.%s", dir, stem, base, ext);
}

int main(int argc, char **argv) {
    if (VIPS_INIT(argv[0])) vips_error_exit(NULL);
    if (argc < 4) {
        fprintf(stderr, "usage: vips-batch EXT OUTDIR FILE...\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        char out[4096];
        output_path(out, sizeof out, argv[2], argv[i], argv[1]);
        VipsImage *image = vips_image_new_from_file(argv[i], "access", VIPS_ACCESS_SEQUENTIAL,
                                                    NULL);
        if (!image) vips_error_exit("%s", argv[i]);
        const int failed = strcmp(argv[1], "bmp") == 0
                               ? vips_magicksave(image, out, "format", "bmp", NULL)
                               : vips_image_write_to_file(image, out, NULL);
        g_object_unref(image);
        if (failed) vips_error_exit("%s", out);
    }
    vips_shutdown();
    return 0;
}
