// The serial line's receiver, fed bytes at the times a line would bring
// them: where it finds the answer, and what it passes over.

#include "drivers/modbus/frame.h"
#include "drivers/modbus/rtu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace modbus_driver;

namespace {

const TRtuTiming At9600(9600, 8, 'N', 1);

TBytes RtuFrame(TBytes bytes)
{
    const std::uint16_t crc = Crc16(bytes.data(), bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// What comes, in order: each piece `after` characters of silence after the
// previous one ended, its bytes one character apart in `reads` reads.
struct TPiece {
    TBytes bytes;
    double after; // characters of silence before it; negative: before the request ended
    bool atOnce = false; // all its bytes in one read, as a virtual line brings them
};

struct TCase {
    std::string name;
    TBytes request; // the PDU sent to unit 1
    std::vector<TPiece> pieces;
    std::string
        expected; // "bit 0", "bit 1", "written", or the flag: "echo only", "garbled", "none"
    bool echoed = false;
};

// Feeds the pieces to a receiver; what it found, once the line fell silent.
std::string Received(const TCase &test, bool &echoed)
{
    const TBytes request = Framed(TTransport::Rtu, 0, 1, test.request);
    const TClock::time_point requestEnd = TClock::time_point() + std::chrono::seconds(1);
    TRtuReceiver receiver(request, At9600, requestEnd, {});
    const TClock::duration character = At9600.character;
    TClock::time_point at = requestEnd;
    std::optional<TAnswer> answer;
    for (const TPiece &piece : test.pieces) {
        at += std::chrono::duration_cast<TClock::duration>(character * piece.after);
        if (piece.atOnce) {
            at += character * static_cast<int>(piece.bytes.size());
            receiver.Add(piece.bytes.data(), piece.bytes.size(), at);
        } else {
            for (const std::uint8_t byte : piece.bytes) {
                at += character;
                receiver.Add(&byte, 1, at);
                if (!answer)
                    answer = receiver.Find(at).answer;
            }
        }
        if (!answer)
            answer = receiver.Find(at).answer;
    }
    const TRtuReceiver::TFound found = receiver.Find(at + At9600.frameGap);
    echoed = found.echoed;
    if (!answer)
        answer = found.answer;
    if (answer) {
        if (!answer->fault.empty())
            return answer->fault;
        if (answer->exception)
            return "exception " + std::to_string(*answer->exception);
        return test.request[0] == 0x05 ? "written" : "bit " + std::to_string(answer->bit);
    }
    return found.garbled ? "garbled" : found.echoed ? "echo only" : "none";
}

const TBytes ReadInput = ReadBitRequest(false, 4);
const TBytes WriteOn = WriteCoilRequest(4, true);
const TBytes InputOn = RtuFrame({1, 0x02, 1, 1});
const TBytes InputOff = RtuFrame({1, 0x02, 1, 0});

TBytes Garbled(TBytes frame)
{
    frame.back() ^= 0x55;
    return frame;
}

} // namespace

TEST(ModbusRtuReceiver, FindsTheAnswerAndPassesOverWhatIsNone)
{
    const TBytes write = Framed(TTransport::Rtu, 0, 1, WriteOn);
    const std::vector<TCase> cases = {
        {"an answer one character at a time", ReadInput, {{InputOn, 2}}, "bit 1"},
        {"an answer in pieces a character apart", ReadInput,
            {{{1, 0x02}, 1}, {{1}, 1.4}, {TBytes(InputOff.begin() + 3, InputOff.end()), 1.2}},
            "bit 0"},
        {"three noise bytes, 5 characters of silence, the answer", ReadInput,
            {{{0xff, 0xfe, 0xfd}, 1}, {InputOn, 5}}, "bit 1"},
        {"a stray byte that ran into the answer", ReadInput, {{{0x00}, 1}, {InputOn, 0}}, "bit 1"},
        {"noise that begins like the answer, then the answer", ReadInput,
            {{{1, 0x02, 1}, 1}, {InputOff, 4}}, "bit 0"},
        {"another unit's frame of function 03, 4 characters, the answer", ReadInput,
            {{RtuFrame({2, 0x03, 2, 0x12, 0x34}), 1}, {InputOn, 4}}, "bit 1"},
        {"another unit's frame of a function without a length, the answer", ReadInput,
            {{RtuFrame({2, 0x2b, 0x0e, 1}), 1}, {InputOff, 4}}, "bit 0"},
        {"another unit's sound answer with no silence, then the answer", ReadInput,
            {{RtuFrame({2, 0x02, 1, 1}), 1}, {InputOff, 0}}, "bit 0"},
        {"a late copy of an earlier answer while the request went out, then the answer", ReadInput,
            {{InputOn, -5}, {InputOff, 3}}, "bit 0"},
        {"a write's echo as it went out, then its confirmation", WriteOn, {{write, -8}, {write, 3}},
            "written", true},
        {"a write's echo alone", WriteOn, {{write, -8}}, "echo only", true},
        {"a read's echo alone", ReadInput, {{Framed(TTransport::Rtu, 0, 1, ReadInput), -8}},
            "echo only", true},
        {"a read's echo, however late, then the answer", ReadInput,
            {{Framed(TTransport::Rtu, 0, 1, ReadInput), 1}, {InputOn, 3}}, "bit 1", true},
        {"a confirmation at once on a virtual line, before a real one could carry the request",
            WriteOn, {{write, -11, true}}, "written"},
        {"an answer with a bad CRC", ReadInput, {{Garbled(InputOn), 2}}, "garbled"},
        {"a refusal", ReadInput, {{RtuFrame({1, 0x82, 2}), 2}}, "exception 2"},
        {"an answer of the unit to another function", ReadInput,
            {{RtuFrame({1, 0x03, 2, 0, 0}), 2}},
            "the answer was not the one asked for (function 0x03 in answer to 0x02)"},
        {"only another unit's answer", ReadInput, {{RtuFrame({3, 0x02, 1, 1}), 2}}, "none"},
    };
    for (const TCase &test : cases) {
        SCOPED_TRACE(test.name);
        bool echoed = false;
        EXPECT_EQ(Received(test, echoed), test.expected);
        EXPECT_EQ(echoed, test.echoed);
    }
}

// What the driver learned of a line before: one known to echo gives the
// request's first copy for its echo, however it comes; on one known to pace
// its characters, a copy read whole, late, that began as the request went
// out is still no answer.
TEST(ModbusRtuReceiver, TakesWhatItKnowsOfTheLineIntoAccount)
{
    const TBytes write = Framed(TTransport::Rtu, 0, 1, WriteOn);
    const TClock::time_point written = TClock::time_point() + std::chrono::seconds(1);
    const TClock::time_point requestEnd = written + At9600.character * 8;
    for (const TRtuLineFacts known : {TRtuLineFacts{true, false}, TRtuLineFacts{false, true}}) {
        SCOPED_TRACE(known.echoes ? "known to echo" : "known to pace");
        TRtuReceiver receiver(write, At9600, requestEnd, known);
        // The echo, read whole five characters after the request went out.
        const TClock::time_point echoed = requestEnd + At9600.character * 5;
        receiver.Add(write.data(), write.size(), echoed);
        const TRtuReceiver::TFound echo = receiver.Find(echoed + At9600.frameGap);
        EXPECT_FALSE(echo.answer);
        EXPECT_TRUE(echo.echoed);
        EXPECT_TRUE(echo.facts.echoes);
        const TClock::time_point confirmed = echoed + At9600.character * 12;
        receiver.Add(write.data(), write.size(), confirmed);
        const auto found = receiver.Find(confirmed).answer;
        ASSERT_TRUE(found);
        EXPECT_EQ(found->fault, "");
    }
}

// A line learns to be known for what it did.
TEST(ModbusRtuReceiver, LearnsWhetherTheLinePacesItsCharacters)
{
    const TBytes read = Framed(TTransport::Rtu, 0, 1, ReadInput);
    const TClock::time_point written = TClock::time_point() + std::chrono::seconds(1);
    const TClock::time_point requestEnd = written + At9600.character * 8;
    TRtuReceiver paced(read, At9600, requestEnd, {});
    TClock::time_point at = requestEnd;
    for (const std::uint8_t byte : InputOn)
        paced.Add(&byte, 1, at += At9600.character);
    EXPECT_TRUE(paced.Find(at).facts.paced);
    TRtuReceiver atOnce(read, At9600, requestEnd, {});
    atOnce.Add(InputOn.data(), InputOn.size(), written + At9600.character * 2);
    EXPECT_FALSE(atOnce.Find(requestEnd).facts.paced);
}

// A character counts its start bit, its parity bit and its stop bits.
TEST(ModbusRtuReceiver, TimesTheLineByItsFraming)
{
    using std::chrono::microseconds;
    const auto us = [](TClock::duration time) {
        return std::chrono::duration_cast<microseconds>(time).count();
    };
    EXPECT_EQ(us(At9600.character), 1041);
    EXPECT_EQ(us(At9600.frameGap), 3645);
    EXPECT_EQ(us(TRtuTiming(19200, 8, 'E', 1).character), 572);
    EXPECT_EQ(us(TRtuTiming(1200, 8, 'N', 2).frameGap), 32083);
    EXPECT_EQ(us(TRtuTiming(38400, 8, 'O', 1).frameGap), 2000) << "never less than 2 ms";
    EXPECT_EQ(us(At9600.answerRest), 20000);
}
