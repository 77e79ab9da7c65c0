#include "rtu.h"

#include <algorithm>
#include <chrono>

namespace modbus_driver {

namespace {

constexpr std::uint8_t ExceptionFlag = 0x80;

} // namespace

TRtuTiming::TRtuTiming(int baud, int dataBits, char parity, int stopBits)
{
    using std::chrono::nanoseconds;
    const int bits = 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
    character
        = std::chrono::duration_cast<TClock::duration>(nanoseconds(1'000'000'000LL * bits / baud));
    frameGap = std::max<TClock::duration>(character * 7 / 2, std::chrono::milliseconds(2));
    answerRest = std::max<TClock::duration>(frameGap, std::chrono::milliseconds(20));
}

TRtuReceiver::TRtuReceiver(const TBytes &request, const TRtuTiming &timing,
    TClock::time_point requestEnd, const TRtuLineFacts &known)
    : request_(request), timing_(timing), requestEnd_(requestEnd), known_(known)
{}

void TRtuReceiver::Add(const std::uint8_t *bytes, std::size_t count, TClock::time_point readAt)
{
    for (std::size_t i = 0; i < count; ++i) {
        bytes_.push_back(bytes[i]);
        times_.push_back(readAt - timing_.character * static_cast<int>(count - 1 - i));
        reads_.push_back(readAt);
    }
}

// Whether bytes `begin` to `end` came one after another, as a line carries
// them, in three reads or more over most of the time they take on a line:
// never as a virtual line brings a frame, in one piece or two.
bool TRtuReceiver::Paced(std::size_t begin, std::size_t end) const
{
    int reads = 1;
    for (std::size_t i = begin + 1; i < end; ++i)
        reads += reads_[i] != reads_[i - 1];
    return reads >= 3
           && reads_[end - 1] - reads_[begin]
                  >= timing_.character * static_cast<int>(end - 1 - begin) * 3 / 4;
}

TRtuReceiver::TFound TRtuReceiver::Find(TClock::time_point now) const
{
    TFound found;
    found.facts = known_;
    const std::size_t size = bytes_.size();
    if (size == 0)
        return found;
    const std::uint8_t unit = request_[0];
    const std::uint8_t function = request_[1];
    const bool read = function != 0x05;
    // Where a frame may begin: the first byte, each byte after a silence of
    // half a character or more (a line's frames are 3.5 apart, a frame's
    // bytes at most 1.5; a false start costs nothing, a missed one the
    // answer), and where a sound frame ended.
    std::vector<bool> begins(size + 1, false);
    begins[0] = true;
    // A frame may also begin wherever the unit and the function asked come
    // one after the other: noise that ran into the answer costs it nothing.
    for (std::size_t i = 1; i < size; ++i)
        begins[i]
            = times_[i] - times_[i - 1] > timing_.character * 3 / 2
              || (bytes_[i] == unit && i + 1 < size
                  && (bytes_[i + 1] == function || bytes_[i + 1] == (function | ExceptionFlag)));
    const bool silentNow = now - times_.back() >= timing_.frameGap;
    bool echoTaken = false;
    // Whether bytes `begin` to `end` began before the request had gone out,
    // which a line tells once it is known to pace its characters.
    const auto early = [&](std::size_t begin, std::size_t end) {
        found.facts.paced = found.facts.paced || Paced(begin, end);
        return found.facts.paced && times_[begin] < requestEnd_;
    };
    for (std::size_t at = 0; at < size; ++at) {
        if (!begins[at])
            continue;
        // The request itself: a read's is never an answer; a write's is
        // byte for byte its confirmation, so it is the echo when it came
        // while the request went out, or when the line is known to echo.
        const std::size_t left = size - at;
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(at);
        if (left < request_.size() && std::equal(from, bytes_.end(), request_.begin())) {
            if (read)
                continue; // it may be the echo still coming
        } else if (left >= request_.size() && std::equal(request_.begin(), request_.end(), from)) {
            const std::size_t end = at + request_.size();
            if (read || early(at, end) || (found.facts.echoes && !echoTaken)) {
                found.echoed = true;
                found.facts.echoes = true;
                echoTaken = true;
                begins[end] = true;
                continue;
            }
        }
        // Its end: by its length, or by the silence after it.
        const std::optional<std::size_t> length = RtuFrameLength(&bytes_[at], size - at);
        std::size_t end = at;
        if (length) {
            if (*length == 0 || at + *length > size)
                continue; // not whole yet
            end = at + *length;
        } else {
            end = at + 1;
            while (end < size && !begins[end])
                ++end;
            if (end == size && !silentNow)
                continue; // it may go on
        }
        const TBytes frame(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
            bytes_.begin() + static_cast<std::ptrdiff_t>(end));
        if (frame.size() < 4 || Crc16(frame.data(), frame.size()) != 0) {
            if (frame.size() >= 2 && frame[0] == unit
                && (frame[1] == function || frame[1] == (function | ExceptionFlag))
                && !early(at, end))
                found.garbled = true;
            continue;
        }
        begins[end] = true;
        if (early(at, end) || frame[0] != unit)
            continue; // a late copy of an earlier answer, or another unit's
        found.answer = CheckAnswer(
            TTransport::Rtu, 0, unit, TBytes(request_.begin() + 1, request_.end() - 2), frame);
        return found;
    }
    return found;
}

} // namespace modbus_driver
