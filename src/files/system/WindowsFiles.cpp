// The file calls on Windows: every call is the wide (UTF-16) one, so names are never squeezed
// through the ANSI code page, and every path goes through ApiPath, so that one too long for
// MAX_PATH works as a short one does.
#include <windows.h>

#include <algorithm>

#include "FileAccess.h"
#include "FileStamp.h"
#include "SystemFiles.h"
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

// The path in the form every wide call accepts, however long: absolute, with "/" turned into
// "\" and "." and ".." resolved as Windows resolves them (a trailing dot or blank dropped),
// prefixed with "\\?\" when long. The prefix turns that resolution off, so it is done first.
std::u16string ApiPath(std::u16string_view path) {
    std::u16string full = FullPath(path);
    if (full.size() < kPlainPathLimit || full.starts_with(u"\\\\?\\")) return full;
    if (full.starts_with(u"\\\\")) return u"\\\\?\\UNC\\" + full.substr(2);
    return u"\\\\?\\" + full;
}

HANDLE Handle(const os::File& file) {
    return reinterpret_cast<HANDLE>(file.Handle());
}

os::File FileOf(HANDLE handle) {
    return os::File(reinterpret_cast<std::intptr_t>(handle));
}

// A file time (100 ns steps since 1601) as nanoseconds since 1970, as POSIX counts.
std::int64_t Nanoseconds(const LARGE_INTEGER& time) {
    constexpr std::int64_t kStepsFrom1601To1970 = 116'444'736'000'000'000;
    return (time.QuadPart - kStepsFrom1601To1970) * 100;
}

std::uint64_t Joined(DWORD high, DWORD low) {
    return (std::uint64_t(high) << 32) | low;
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

// The file the name leads to (volume and file number), its size and the times of its last
// write and change.
std::optional<FileStamp> StampOf(const std::u16string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, as stat looks at one.
    const os::File file =
        FileOf(::CreateFileW(Wide(ApiPath(path)), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    if (!::GetFileInformationByHandle(Handle(file), &info) ||
        !::GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &times, sizeof times))
        return std::nullopt;
    return FileStamp{.device = info.dwVolumeSerialNumber,
                     .file = Joined(info.nFileIndexHigh, info.nFileIndexLow),
                     .size = Joined(info.nFileSizeHigh, info.nFileSizeLow),
                     .modifiedNanoseconds = Nanoseconds(times.LastWriteTime),
                     .changedNanoseconds = Nanoseconds(times.ChangeTime)};
}

}  // namespace zandrel

namespace zandrel::os {

const Error kAlreadyExists = ERROR_FILE_EXISTS;
const char16_t kFolderSeparator = u'\\';

bool File::Close() {
    const bool closed = !Valid() || ::CloseHandle(zandrel::Handle(*this));
    handle_ = kNone;
    return closed;
}

std::string ErrorText(Error error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string wide;
    if (length) wide.assign(reinterpret_cast<const char16_t*>(buffer), length);
    ::LocalFree(buffer);
    if (wide.empty()) return "System error " + std::to_string(error);
    return ToUtf8(wide);
}

Error OpenToRead(const std::u16string& path, File& file, std::uint64_t& size) {
    // A folder cannot be opened this way (that needs FILE_FLAG_BACKUP_SEMANTICS), so it fails
    // like any file that cannot be opened.
    file = FileOf(::CreateFileW(Wide(ApiPath(path)), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.Valid()) return Error(::GetLastError());
    size = 0;
    if (::GetFileType(Handle(file)) != FILE_TYPE_DISK) return 0;
    LARGE_INTEGER fileSize{};
    if (!::GetFileSizeEx(Handle(file), &fileSize)) return Error(::GetLastError());
    size = std::uint64_t(fileSize.QuadPart);
    return 0;
}

std::size_t ReadSome(const File& file, std::uint8_t* into, std::size_t count) {
    DWORD got = 0;
    if (!::ReadFile(Handle(file), into, DWORD(std::min(count, kIoChunk)), &got, nullptr)) return 0;
    return got;
}

const std::uint8_t* MapToRead(const File& file, std::size_t size) {
    const HANDLE mapping =
        ::CreateFileMappingW(Handle(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return nullptr;
    // The view keeps the mapping (and the file) open until it is unmapped.
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    ::CloseHandle(mapping);
    return static_cast<const std::uint8_t*>(view);
}

void Unmap(const std::uint8_t* bytes, std::size_t) {
    ::UnmapViewOfFile(bytes);
}

// A file with a view mapped cannot be shortened: SetEndOfFile fails with
// ERROR_USER_MAPPED_FILE, so no page is ever read past its end.
bool WatchMapping(const std::uint8_t*, std::size_t) {
    return true;
}

bool MappingCutShort(const std::uint8_t*) {
    return false;
}

void UnwatchMapping(const std::uint8_t*) {}

// Unlocking pages that are not locked takes them out of the working set.
void ReleaseMapped(const std::uint8_t* bytes, std::size_t size) {
    if (size > 0) ::VirtualUnlock(const_cast<std::uint8_t*>(bytes), size);
}

std::u16string ReplacementTarget(const std::u16string& path) {
    return FullPath(path);
}

// A file that another program holds open without letting others write it is refused too.
Error CheckReplaceable(const std::u16string& target, Heritage& heritage) {
    const std::u16string name = ApiPath(target);
    heritage.bits = FILE_ATTRIBUTE_ARCHIVE;
    const DWORD existing = ::GetFileAttributesW(Wide(name));
    heritage.exists = existing != INVALID_FILE_ATTRIBUTES;
    if (!heritage.exists) return 0;
    if (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    const File probe = FileOf(::CreateFileW(
        Wide(name), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) return Error(::GetLastError());
    heritage.bits = existing & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (!heritage.bits) heritage.bits = FILE_ATTRIBUTE_NORMAL;
    return 0;
}

// Windows has no files without a name.
File CreateUnnamedIn(const std::u16string&, const Heritage&) {
    return File();
}

Error CreateNew(const std::u16string& path, const Heritage&, File& file) {
    file = FileOf(::CreateFileW(Wide(ApiPath(path)), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
    return file.Valid() ? 0 : Error(::GetLastError());
}

std::size_t WriteSome(const File& file, const std::uint8_t* from, std::size_t count) {
    DWORD written = 0;
    if (!::WriteFile(Handle(file), from, DWORD(std::min(count, kIoChunk)), &written, nullptr))
        return 0;
    return written;
}

// A synchronous handle reads and writes where the OVERLAPPED structure says.
static OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    return at;
}

std::size_t WriteSomeAt(const File& file, std::uint64_t offset, const std::uint8_t* from,
                        std::size_t count) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!::WriteFile(Handle(file), from, DWORD(std::min(count, kIoChunk)), &written, &at)) return 0;
    return written;
}

std::size_t ReadSomeAt(const File& file, std::uint64_t offset, std::uint8_t* into,
                       std::size_t count) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (!::ReadFile(Handle(file), into, DWORD(std::min(count, kIoChunk)), &got, &at)) return 0;
    return got;
}

bool Flush(const File& file) {
    return ::FlushFileBuffers(Handle(file));
}

bool Reveal(const File& file, const Heritage& heritage) {
    FILE_BASIC_INFO info{};
    info.FileAttributes = heritage.bits;
    return ::SetFileInformationByHandle(Handle(file), FileBasicInfo, &info, sizeof info);
}

Error LinkOpenFile(const File&, const std::u16string&) {
    return ERROR_NOT_SUPPORTED;
}

Error Rename(const std::u16string& from, const std::u16string& to) {
    return ::MoveFileExW(Wide(ApiPath(from)), Wide(ApiPath(to)),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : Error(::GetLastError());
}

void Remove(const std::u16string& path) {
    ::DeleteFileW(Wide(ApiPath(path)));
}

}  // namespace zandrel::os
