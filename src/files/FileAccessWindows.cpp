// The Windows side of FileAccess.h: every call is the wide (UTF-16) one, so names are never
// squeezed through the ANSI code page, and paths too long for MAX_PATH go through the "\\?\"
// form.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "Errors.h"
#include "FileAccess.h"
#include "HeadFirstRead.h"
#include "Utf16.h"

namespace zandrel {

namespace {

// Longest path that every Win32 call takes as it is (CreateDirectoryW leaves room for an
// 8.3 name below MAX_PATH); longer ones get the "\\?\" prefix.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;
// ReadFile and WriteFile move at most a DWORD's worth at a time; stay well under it.
constexpr std::size_t kIoChunk = std::size_t(1) << 30;

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Closes a handle when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Close(); }
    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Close() {
        const bool closed = !Valid() || ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// The path in the form every wide call accepts, however long: absolute, with "/" turned into
// "\" and "." and ".." resolved as Windows resolves them, prefixed with "\\?\" when long.
std::u16string ApiPath(std::u16string_view path) {
    std::u16string full = FullPath(path);
    if (full.size() < kPlainPathLimit || full.starts_with(u"\\\\?\\")) return full;
    if (full.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + full.substr(2);
    return u"\\\\?\\" + full;
}

std::string FileMessage(const char* what, const std::u16string& path, DWORD error) {
    return std::string(what) + " \"" + ToUtf8(FullPath(path)) + "\". " +
           SystemErrorText(int(error));
}

[[noreturn]] void ThrowOpenError(const std::u16string& path, DWORD error) {
    throw EFOpenError(FileMessage("Cannot open file", path, error));
}

[[noreturn]] void ThrowCreateError(const std::u16string& path, DWORD error) {
    throw EFCreateError(FileMessage("Cannot create file", path, error));
}

std::u16string FolderOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? u"." : path.substr(0, slash);
}

// Opens a new, uniquely named hidden file beside the destination; returns its path in
// tempPath.
HANDLE CreateTemporaryBeside(const std::u16string& target, std::u16string& tempPath) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::u16string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "\\.~zandrel-%016llx.tmp",
                      static_cast<unsigned long long>(random()));
        tempPath = folder + FromUtf8(name);
        const HANDLE handle = ::CreateFileW(Wide(tempPath), GENERIC_WRITE | DELETE, 0, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Refuses a destination that exists but cannot be replaced: a folder, a read-only file, or
// one that another program holds open without letting others write it. Returns the error
// (0: none) and, in attributes, what the new file should carry.
DWORD ReplaceableError(const std::u16string& target, bool& exists, DWORD& attributes) {
    attributes = FILE_ATTRIBUTE_ARCHIVE;
    const DWORD existing = ::GetFileAttributesW(Wide(target));
    exists = existing != INVALID_FILE_ATTRIBUTES;
    if (!exists) return 0;
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    FileHandle probe(::CreateFileW(Wide(target), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) return ::GetLastError();
    attributes = existing & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (!attributes) attributes = FILE_ATTRIBUTE_NORMAL;
    return 0;
}

bool WriteAll(HANDLE file, ByteView data) {
    while (!data.empty()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min(data.size(), kIoChunk));
        if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data = data.subspan(written);
    }
    return true;
}

// The finished temporary file shows as the destination will: not hidden, with the replaced
// file's attributes.
bool SetAttributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO info{};
    info.FileAttributes = attributes;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
}

// Fills bytes from `from` on with what the file delivers next; a read error or an end before
// the buffer is full is a read error.
void ReadInto(HANDLE file, Bytes& bytes, std::size_t from) {
    for (std::size_t done = from; done < bytes.size();) {
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min(bytes.size() - done, kIoChunk));
        if (!::ReadFile(file, bytes.data() + done, chunk, &got, nullptr) || got == 0)
            throw EReadError();
        done += got;
    }
}

}  // namespace

std::u16string FullPath(std::u16string_view path) {
    std::u16string input(path);
    if (input.empty()) input = u".";
    std::u16string full(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(Wide(input), DWORD(full.size()),
                                                reinterpret_cast<wchar_t*>(full.data()), nullptr);
        if (length == 0) return input;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

std::string SystemErrorText(int error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string wide;
    if (length) wide.assign(reinterpret_cast<const char16_t*>(buffer), length);
    ::LocalFree(buffer);
    if (wide.empty()) wide = FromUtf8("System error " + std::to_string(error));
    while (!wide.empty() && (wide.back() <= 32 || wide.back() == u'.')) wide.pop_back();
    return ToUtf8(wide);
}

Bytes ReadWholeFile(const std::u16string& path, std::size_t headBytes,
                    const std::function<void(ByteView head)>& checkHead) {
    // A folder cannot be opened this way (that needs FILE_FLAG_BACKUP_SEMANTICS), so it fails
    // like any file that cannot be opened.
    FileHandle file(::CreateFileW(Wide(ApiPath(path)), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) ThrowOpenError(path, ::GetLastError());
    LARGE_INTEGER fileSize{};
    std::size_t size = 0;
    if (::GetFileType(file.Get()) == FILE_TYPE_DISK) {
        if (!::GetFileSizeEx(file.Get(), &fileSize)) ThrowOpenError(path, ::GetLastError());
        size = std::size_t(fileSize.QuadPart);
    }
    return ReadHeadFirst(size, headBytes, checkHead, [&](Bytes& bytes, std::size_t from) {
        ReadInto(file.Get(), bytes, from);
    });
}

void WriteFileReplacing(const std::u16string& path, ByteView data) {
    const std::u16string target = ApiPath(path);
    bool exists = false;
    DWORD attributes = 0;
    if (const DWORD error = ReplaceableError(target, exists, attributes))
        ThrowCreateError(path, error);

    std::u16string tempPath;
    FileHandle temp(CreateTemporaryBeside(target, tempPath));
    if (!temp.Valid()) ThrowCreateError(path, ::GetLastError());
    // An existing file is only replaced once its successor is safely on disk.
    const bool written = WriteAll(temp.Get(), data) &&
                         (!exists || ::FlushFileBuffers(temp.Get())) &&
                         SetAttributes(temp.Get(), attributes);
    if (!temp.Close() || !written) {
        ::DeleteFileW(Wide(tempPath));
        throw EWriteError();
    }
    if (!::MoveFileExW(Wide(tempPath), Wide(target),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(Wide(tempPath));
        ThrowCreateError(path, error);
    }
}

}  // namespace zandrel
