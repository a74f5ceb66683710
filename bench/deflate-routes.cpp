// Filtered PNG rows compressed by several deflate routes, in parts of a fixed size as the PNG
// writer cuts them, with the size and processor time of each (one thread).
//
//     g++ -O2 -std=c++20 -DHAVE_ISAL -Isrc/base -Isrc/formats/common bench/deflate-routes.cpp
//         src/formats/common/RunDeflate.cpp -o deflate-routes -lz -ldeflate -lisal
//     deflate-routes PART-BYTES HEURISTIC FILE.ppm...
//
// ALL=1 adds zlib 6, zlib 1 and RLE at memLevel 9; ROUTES=a,b keeps only the routes named;
// CHECK=1 has zlib inflate each part of the run encoder; PARTS=1 prints each part's sizes by the
// run encoder and by libdeflate's level 5. The `pick` route chooses per part as the writer
// does (defaults: SAMPLE=32768 TOLERANCE=30 per mille NOISY=4 bits a byte NOISYLEVEL=1).
//
// HEURISTIC 0: each row takes the filter with the smallest sum of absolute values (libpng's
// and the writer's rule); 1: a cost that favours zeros and small values. Files are binary PPM
// (P6) or PGM (P5), as `convert photo.jpg photo.ppm` writes them. Each part but the last ends
// in a sync flush (zlib, ISA-L) or is left final (libdeflate: the size differs by a few bytes).
#include <libdeflate.h>
#include <zlib.h>

#include "RunDeflate.h"
#ifdef HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

using u8 = uint8_t;
static double Cpu() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

static u8 Paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}
static void Apply(int f, const u8* row, const u8* prior, size_t n, int bpp, u8* out) {
    for (size_t i = 0; i < n; ++i) {
        int a = i >= (size_t)bpp ? row[i - bpp] : 0, b = prior[i],
            c = i >= (size_t)bpp ? prior[i - bpp] : 0;
        int p = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : Paeth(a, b, c);
        out[i] = u8(row[i] - p);
    }
}

static std::vector<u8> Filter(const std::vector<u8>& px, int w, int h, int bpp, int heur) {
    size_t n = size_t(w) * bpp;
    std::vector<u8> out((n + 1) * h), zeros(n), cand(n * 5);
    for (int y = 0; y < h; ++y) {
        const u8* row = &px[y * n];
        const u8* prior = y ? &px[(y - 1) * n] : zeros.data();
        double best = 1e300;
        int bf = 0;
        for (int f = 0; f < 5; ++f) {
            u8* c = &cand[f * n];
            Apply(f, row, prior, n, bpp, c);
            double s = 0;
            if (heur == 0)
                for (size_t i = 0; i < n; ++i) s += std::min<int>(c[i], 256 - c[i]);
            else {
                for (size_t i = 0; i < n; ++i)
                    s += c[i] == 0 ? 0
                         : (c[i] == 1 || c[i] == 255)
                             ? 2
                             : 4 + (std::min<int>(c[i], 256 - c[i]) > 8 ? 2 : 0);
            }
            if (s < best) best = s, bf = f;
        }
        out[y * (n + 1)] = bf;
        memcpy(&out[y * (n + 1) + 1], &cand[bf * n], n);
    }
    return out;
}
#include <cmath>
struct Route {
    std::string name;
    std::function<size_t(const u8*, size_t, bool last, std::vector<u8>&)> part;
};

static size_t ZlibPart(const u8* in, size_t n, bool last, std::vector<u8>& out, int level,
                       int strategy, int memLevel) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, memLevel, strategy);
    out.resize(deflateBound(&s, n) + 16);
    s.next_in = (u8*)in;
    s.avail_in = n;
    s.next_out = out.data();
    s.avail_out = out.size();
    deflate(&s, last ? Z_FINISH : Z_SYNC_FLUSH);
    size_t sz = s.total_out;
    deflateEnd(&s);
    return sz;
}
static size_t LdPart(const u8* in, size_t n, bool, std::vector<u8>& out, int level) {
    static libdeflate_compressor* c[13] = {};
    if (!c[level]) c[level] = libdeflate_alloc_compressor(level);
    out.resize(libdeflate_deflate_compress_bound(c[level], n) + 16);
    return libdeflate_deflate_compress(c[level], in, n, out.data(), out.size());
}
// The pixel size of the file being measured.
static int gBpp = 3;
static size_t gOurs = 0;

// The writer's own run-length encoder for filtered rows.
static size_t RunPart(const u8* in, size_t n, bool last, std::vector<u8>& out, int bpp) {
    zandrel::RunDeflate plan(zandrel::ByteView(in, n), bpp);
    out.resize(plan.Size(last) + 8);
    const size_t size = plan.Write(last, out.data());
    if (getenv("CHECK")) {  // zlib must inflate the part to its data
        z_stream z{};
        inflateInit2(&z, -15);
        std::vector<u8> back(n + 1);
        z.next_in = out.data(), z.avail_in = size, z.next_out = back.data(), z.avail_out = n + 1;
        const int r = inflate(&z, Z_SYNC_FLUSH);
        if (z.total_out != n || memcmp(back.data(), in, n) || (last && r != Z_STREAM_END)) {
            fprintf(stderr, "run part does not inflate to its data\n");
            exit(1);
        }
        inflateEnd(&z);
    }
    return size;
}

// The writer's choice: its own encoder where, on a sample from the middle of the part, it
// comes within TOLERANCE (per mille) of libdeflate's level 5, otherwise level 5.
static size_t PickPart(const u8* in, size_t n, bool last, std::vector<u8>& out, int bpp,
                       size_t sampleBytes, int tolerance, size_t* ours) {
    if (getenv("PARTS")) {  // each part's size by both encoders, and the run encoder's rate
        std::vector<u8> scratch;
        const size_t run = RunPart(in, n, true, scratch, bpp);
        const size_t ld = LdPart(in, n, true, scratch, 5);
        fprintf(stderr, "part %zu run/ld5 %.3f run bits/byte %.3f\n", n, double(run) / ld,
                8.0 * run / n);
    }
    if (n >= 2 * sampleBytes) {
        const u8* sample = in + (n - sampleBytes) / 2;
        std::vector<u8> scratch;
        const size_t run = RunPart(sample, sampleBytes, true, scratch, bpp);
        const double noisy = getenv("NOISY") ? atof(getenv("NOISY")) : 4;
        if (8.0 * run / sampleBytes >= noisy)
            return LdPart(in, n, last, out, getenv("NOISYLEVEL") ? atoi(getenv("NOISYLEVEL")) : 1);
        const size_t ld = LdPart(sample, sampleBytes, true, scratch, 5);
        if (run * 1000 <= ld * (1000 + tolerance)) {
            *ours += n;
            return RunPart(in, n, last, out, bpp);
        }
    }
    return LdPart(in, n, last, out, 5);
}

#ifdef HAVE_ISAL
static size_t IsalPart(const u8* in, size_t n, bool last, std::vector<u8>& out, int level) {
    static std::vector<u8> lvl;
    static isal_zstream s;
    isal_deflate_init(&s);
    size_t sizes[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                      ISAL_DEF_LVL3_DEFAULT};
    lvl.resize(sizes[level]);
    s.level = level;
    s.level_buf = lvl.data();
    s.level_buf_size = lvl.size();
    s.end_of_stream = last;
    s.flush = last ? NO_FLUSH : SYNC_FLUSH;
    out.resize(n + n / 8 + 1024);
    s.next_in = (u8*)in;
    s.avail_in = n;
    s.next_out = out.data();
    s.avail_out = out.size();
    isal_deflate(&s);
    return s.total_out;
}
#endif

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "deflate-routes PART-BYTES HEURISTIC FILE.ppm...\n");
        return 2;
    }
    size_t partBytes = atol(argv[1]);
    int heur = atoi(argv[2]);
    std::vector<Route> routes;
    if (getenv("ALL"))
        routes.push_back({"zlib6", [](auto in, auto n, auto l, auto& o) {
                              return ZlibPart(in, n, l, o, 6, Z_DEFAULT_STRATEGY, 8);
                          }});
    routes.push_back({"zlib6F", [](auto in, auto n, auto l, auto& o) {
                          return ZlibPart(in, n, l, o, 6, Z_FILTERED, 8);
                      }});
    if (getenv("ALL"))
        routes.push_back({"zlib1", [](auto in, auto n, auto l, auto& o) {
                              return ZlibPart(in, n, l, o, 1, Z_DEFAULT_STRATEGY, 8);
                          }});
    routes.push_back({"zlibRLE", [](auto in, auto n, auto l, auto& o) {
                          return ZlibPart(in, n, l, o, 6, Z_RLE, 8);
                      }});
    if (getenv("ALL"))
        routes.push_back({"zlibRLE9", [](auto in, auto n, auto l, auto& o) {
                              return ZlibPart(in, n, l, o, 6, Z_RLE, 9);
                          }});
    for (int L : {1, 2, 3, 4, 5, 6})
        routes.push_back({"ld" + std::to_string(L), [L](auto in, auto n, auto l, auto& o) {
                              return LdPart(in, n, l, o, L);
                          }});
#ifdef HAVE_ISAL
    for (int L : {1, 2, 3})
        routes.push_back({"isal" + std::to_string(L), [L](auto in, auto n, auto l, auto& o) {
                              return IsalPart(in, n, l, o, L);
                          }});
#endif
    routes.push_back(
        {"run", [](auto in, auto n, auto l, auto& o) { return RunPart(in, n, l, o, gBpp); }});
    const int tolerance = getenv("TOLERANCE") ? atoi(getenv("TOLERANCE")) : 30;
    const size_t sample = getenv("SAMPLE") ? atol(getenv("SAMPLE")) : 32768;
    routes.push_back({"pick", [tolerance, sample](auto in, auto n, auto l, auto& o) {
                          return PickPart(in, n, l, o, gBpp, sample, tolerance, &gOurs);
                      }});
    if (getenv("ROUTES")) {  // a comma-separated list of the routes to run
        const std::string wanted = std::string(",") + getenv("ROUTES") + ",";
        std::erase_if(routes, [&](const Route& r) {
            return wanted.find("," + r.name + ",") == std::string::npos;
        });
    }
    std::vector<double> tot(routes.size()), cpu(routes.size());
    size_t filteredTotal = 0;
    double fcpu = 0;
    for (int a = 3; a < argc; ++a) {
        FILE* f = fopen(argv[a], "rb");
        char m[3];
        int w, h, mx;
        if (fscanf(f, "%2s %d %d %d", m, &w, &h, &mx) != 4) return 1;
        fgetc(f);
        int bpp = m[1] == '6' ? 3 : 1;
        std::vector<u8> px(size_t(w) * h * bpp);
        fread(px.data(), 1, px.size(), f);
        fclose(f);
        double t0 = Cpu();
        auto filt = Filter(px, w, h, bpp, heur);
        gBpp = bpp, filteredTotal += filt.size();
        fcpu += Cpu() - t0;
        size_t rowParts =
            std::max<size_t>(1, partBytes / (size_t(w) * bpp + 1)) * (size_t(w) * bpp + 1);
        printf("%s", argv[a]);
        for (size_t r = 0; r < routes.size(); ++r) {
            std::vector<u8> out;
            size_t total = 0;
            double c0 = Cpu();
            for (size_t at = 0; at < filt.size(); at += rowParts) {
                size_t n = std::min(rowParts, filt.size() - at);
                total += routes[r].part(&filt[at], n, at + n == filt.size(), out);
            }
            cpu[r] += Cpu() - c0;
            tot[r] += total;
            printf(" %s=%.4f", routes[r].name.c_str(), total / 1.0);
        }
        printf("\n");
        fflush(stdout);
    }
    printf("filter cpu %.2f; the pick route took its own encoder for %.3f of the bytes\n", fcpu,
           double(gOurs) / double(filteredTotal));
    for (size_t r = 0; r < routes.size(); ++r)
        printf("%-10s size %.4f cpu %.3f s (%.3f of %s)\n", routes[r].name.c_str(), tot[r] / tot[0],
               cpu[r], cpu[r] / cpu[0], routes[0].name.c_str());
}
