#pragma once

#include <cstddef>
#include <cstdint>

namespace zandrel {

// Bytes that a reader walking a long source has passed over and will not look at again in that
// walk (a PNG's chunk walk over a gigabyte of image data). Whoever holds the source as a file's
// mapped pages listens on its thread while the reader runs and lets those pages go, so that a
// walk holds a few pages of the file at a time, not all it has read.
class PassedBytesListener {
public:
    virtual ~PassedBytesListener() = default;
    virtual void Passed(const std::uint8_t* begin, const std::uint8_t* end) = 0;
};

// Listens on this thread for as long as it lives (restoring the listener before it).
class ListenForPassedBytes {
public:
    explicit ListenForPassedBytes(PassedBytesListener& listener);
    ListenForPassedBytes(const ListenForPassedBytes&) = delete;
    ListenForPassedBytes& operator=(const ListenForPassedBytes&) = delete;
    ~ListenForPassedBytes();

private:
    PassedBytesListener* previous_;
};

// Tells this thread's listener, if there is one, that [begin, end) has been passed over.
void PassedOver(const std::uint8_t* begin, const std::uint8_t* end);

// A walk over a source from its start, telling the listener of the bytes passed every few
// mebibytes: often enough that little of the file is held, rarely enough to cost nothing.
class PassedBytesReporter {
public:
    explicit PassedBytesReporter(const std::uint8_t* start) : reported_(start) {}
    // The walk has reached `at`, and looks at nothing before it again.
    void Reached(const std::uint8_t* at) {
        if (at > reported_ && std::size_t(at - reported_) >= kStep) {
            PassedOver(reported_, at);
            reported_ = at;
        }
    }

private:
    static constexpr std::size_t kStep = std::size_t(8) << 20;
    const std::uint8_t* reported_;
};

}  // namespace zandrel
