#include "JpegIccProfile.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"
#include "IccProfile.h"
#include "JpegMarkers.h"
#include "common/Signature.h"

namespace zandrel {

namespace {

constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp2 = 0xE2;
constexpr char kIccSignature[] = "ICC_PROFILE";  // with its terminating zero: 12 bytes
constexpr std::size_t kIccHeaderBytes = sizeof kIccSignature + 2;   // then part number, count
constexpr std::size_t kMaxPartBytes = 65535 - 2 - kIccHeaderBytes;  // 65519
constexpr std::size_t kMaxParts = 255;

bool IsIccSegment(const JpegSegment& segment) {
    return segment.marker == kApp2 && segment.payload.size() >= kIccHeaderBytes &&
           std::memcmp(segment.payload.data(), kIccSignature, sizeof kIccSignature) == 0;
}

}  // namespace

std::vector<std::uint8_t> ReadJpegIccProfile(ByteView jpeg) {
    std::vector<ByteView> parts;
    int count = 0;
    std::size_t total = 0;
    for (const JpegSegment& segment : SegmentsBeforeFirstScan(jpeg)) {
        if (!IsIccSegment(segment)) continue;
        const int number = segment.payload[sizeof kIccSignature];
        const int declared = segment.payload[sizeof kIccSignature + 1];
        if (parts.empty()) count = declared;
        if (declared != count || number != int(parts.size()) + 1) return {};
        parts.push_back(segment.payload.subspan(kIccHeaderBytes));
        total += parts.back().size();
        if (total > kMaxIccProfileBytes) return {};
    }
    if (parts.empty() || int(parts.size()) != count) return {};
    std::vector<std::uint8_t> profile;
    profile.reserve(total);
    for (ByteView part : parts) profile.insert(profile.end(), part.begin(), part.end());
    return profile;
}

std::vector<Bytes> JpegIccPayloads(ByteView profile) {
    const std::size_t parts = (profile.size() + kMaxPartBytes - 1) / kMaxPartBytes;
    if (parts == 0 || parts > kMaxParts) throw EWriteError();
    std::vector<Bytes> payloads(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        const ByteView part = profile.subspan(
            i * kMaxPartBytes, std::min(kMaxPartBytes, profile.size() - i * kMaxPartBytes));
        Bytes& payload = payloads[i];
        payload.reserve(kIccHeaderBytes + part.size());
        payload.insert(payload.end(), kIccSignature, kIccSignature + sizeof kIccSignature);
        payload.insert(payload.end(), {std::uint8_t(i + 1), std::uint8_t(parts)});
        payload.insert(payload.end(), part.begin(), part.end());
    }
    return payloads;
}

Bytes WithJpegIccProfile(const Bytes& jpeg, ByteView profile) {
    const std::vector<Bytes> payloads = JpegIccPayloads(profile);
    std::size_t insertAt = 2;  // after the start of image
    const std::vector<JpegSegment> segments = SegmentsBeforeFirstScan(jpeg);
    if (!segments.empty() && segments.front().marker == kApp0 &&
        StartsWith(segments.front().payload, "JFIF\0"))
        insertAt = segments.front().end;
    if (insertAt > jpeg.size()) throw EWriteError();

    Bytes out;
    out.reserve(jpeg.size() + profile.size() + payloads.size() * (4 + kIccHeaderBytes));
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + std::ptrdiff_t(insertAt));
    for (const Bytes& payload : payloads) {
        const std::size_t length = 2 + payload.size();
        out.insert(out.end(), {0xFF, kApp2, std::uint8_t(length >> 8), std::uint8_t(length)});
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(insertAt), jpeg.end());
    return out;
}

}  // namespace zandrel
