#pragma once

#include "frame.h"
#include "wire.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace modbus_driver {

// A serial line's timing at its configured speed and framing.
struct TRtuTiming {
    TRtuTiming(int baud, int dataBits, char parity, int stopBits);
    // One character on the line: start bit, data bits, parity bit, stop bits.
    TClock::duration character;
    // The silence that ends a frame: 3.5 characters, never less than 2 ms,
    // which a USB adapter needs between what it passes on.
    TClock::duration frameGap;
    // The silence kept after an answer before the next request: long enough
    // for a board that sends an answer twice, a few milliseconds apart, to
    // have sent its copy before the request goes out.
    TClock::duration answerRest;
};

// What the driver has learned of a serial line, from what it brought.
struct TRtuLineFacts {
    bool echoes = false; // it brought back what the driver sent
    bool paced = false; // its frames came one character after another
};

// What a serial line brings after a request, byte by byte, each with when it
// came, and the answer found in it.
//
// A frame begins where the line was silent before it, or where a whole sound
// frame ended; it ends where its length says (its function, its byte count),
// or at the next silence. A frame that began before the request had gone out
// cannot be its answer: it is the request's own echo (an adapter that echoes
// what it sends), or a late copy of an earlier answer. When it began is known
// on a line that paces its characters (this frame's, or earlier ones', came
// one after another): a virtual line (a pseudo-terminal, a USB board that
// only plays a serial port) carries a frame at once, whatever its speed
// says, and its answers may come before a real line could have carried the
// request. Noise, a garbled frame
// and a sound frame of another unit are passed over; the answer is the first
// sound frame of the unit asked that began after the request.
class TRtuReceiver
{
public:
    // `request` as it went onto the line (unit, PDU, CRC), its last byte
    // gone out at `requestEnd`. On a line known to echo, the request's first
    // copy is its echo, whenever it comes.
    TRtuReceiver(const TBytes &request, const TRtuTiming &timing, TClock::time_point requestEnd,
        const TRtuLineFacts &known);

    // `count` bytes read at `readAt`: as the line carries them one character
    // after another, each came a character before the next.
    void Add(const std::uint8_t *bytes, std::size_t count, TClock::time_point readAt);

    struct TFound {
        std::optional<TAnswer> answer; // the answer, once it has come whole
        bool echoed = false; // the request's own echo came back
        bool garbled = false; // a frame that would be the answer came with a bad CRC
        TRtuLineFacts facts; // what is known of the line now
    };
    // What has come, as of `now`: the silence since the last byte ends the
    // frame it belongs to.
    TFound Find(TClock::time_point now) const;

    bool Empty() const { return bytes_.empty(); }
    TClock::time_point LastByte() const { return times_.back(); }

private:
    TBytes request_;
    TRtuTiming timing_;
    TClock::time_point requestEnd_;
    TRtuLineFacts known_;
    bool Paced(std::size_t begin, std::size_t end) const;

    TBytes bytes_;
    std::vector<TClock::time_point> times_; // when each byte came, at the latest
    std::vector<TClock::time_point> reads_; // when the read that took it returned
};

} // namespace modbus_driver
