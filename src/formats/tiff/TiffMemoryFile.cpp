#include "TiffMemoryFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Errors.h"

namespace zandrel {

namespace {

// Largest single allocation libtiff may make while decoding (strip and codec buffers).
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t(1) << 30;

TiffMemoryFile& FileOf(thandle_t handle) {
    return *static_cast<TiffMemoryFile*>(handle);
}

tmsize_t ReadFile(thandle_t handle, void* buffer, tmsize_t size) {
    TiffMemoryFile& file = FileOf(handle);
    if (size < 0) return -1;
    if (file.position >= file.bytes.size()) return 0;
    const std::uint64_t count =
        std::min<std::uint64_t>(std::uint64_t(size), file.bytes.size() - file.position);
    std::memcpy(buffer, file.bytes.data() + file.position, count);
    file.position += count;
    return tmsize_t(count);
}

tmsize_t WriteFile(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekFile(thandle_t handle, toff_t offset, int whence) {
    TiffMemoryFile& file = FileOf(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file.position;
    else if (whence == SEEK_END)
        base = file.bytes.size();
    else if (whence != SEEK_SET)
        return toff_t(-1);
    if (offset > UINT64_MAX - base) return toff_t(-1);
    file.position = base + offset;
    return file.position;
}

int CloseFile(thandle_t) {
    return 0;
}

toff_t FileSize(thandle_t handle) {
    return FileOf(handle).bytes.size();
}

// libtiff never writes through the mapping of a file opened for reading.
int MapFile(thandle_t handle, void** base, toff_t* size) {
    TiffMemoryFile& file = FileOf(handle);
    *base = const_cast<std::uint8_t*>(file.bytes.data());
    *size = file.bytes.size();
    return 1;
}

void UnmapFile(thandle_t, void*, toff_t) {}

void RecordFailure(void* user, const char* module, const char* format, va_list arguments) {
    TiffMemoryFile& file = *static_cast<TiffMemoryFile*>(user);
    file.failed = true;
    if (!file.complaint.empty()) return;
    char message[256];
    std::vsnprintf(message, sizeof message, format, arguments);
    file.complaint = std::string(module ? module : "libtiff") + ": " + message;
}

// libtiff's complaint about a directory entry it cannot read as any type, which it skips: an
// unknown tag, such as the empty entries (tag 0, type 0) some writers leave in a directory.
bool IsSkippedUnknownTag(const char* module, const char* format) {
    return module && std::strcmp(module, "TIFFFetchNormalTag") == 0 &&
           std::strstr(format, "TIFF_SETGET_UNDEFINED") != nullptr;
}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    if (!IsSkippedUnknownTag(module, format)) RecordFailure(user, module, format, arguments);
    return 1;  // handled: nothing is printed
}

// libjpeg's warnings reach us under "JPEGLib" from JPEG strips and under "LibJpeg" from
// old-style JPEG.
int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
    if (module && (std::strcmp(module, "JPEGLib") == 0 || std::strcmp(module, "LibJpeg") == 0))
        RecordFailure(user, module, format, arguments);
    return 1;
}

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

[[noreturn]] void RefuseTiff(const TiffMemoryFile& file, const std::string& found) {
    throw EInvalidGraphic("TIFF: " + (file.complaint.empty() ? found : file.complaint));
}

[[noreturn]] void RefuseTiff(TIFF* tiff, const std::string& found) {
    RefuseTiff(FileOf(TIFFClientdata(tiff)), found);
}

TiffHandle OpenTiff(TiffMemoryFile& file) {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) RefuseTiff(file, "libtiff could not allocate its options");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &file);
    TiffHandle tiff(TIFFClientOpenExt("memory", "r", &file, ReadFile, WriteFile, SeekFile,
                                      CloseFile, FileSize, MapFile, UnmapFile, options.get()));
    if (!tiff || file.failed) RefuseTiff(file, "no readable directory");
    return tiff;
}

}  // namespace zandrel
