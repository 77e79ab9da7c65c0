/*
 * Builds the driver's request PDUs, wraps them for TCP or RTU, and judges the frames that come
 * back. A request goes through Framed to the line; the reader then sizes the incoming frame with
 * MoreToRead or RtuFrameLength and hands it whole to CheckAnswer, which strips the framing and
 * compares the PDU with the request. Nothing is kept between calls, so the caller must pass the
 * same transaction, unit and request PDU again when checking.
 */
#include "frame.h"

namespace modbus_driver {

namespace {

constexpr std::uint8_t ReadCoils = 0x01;
constexpr std::uint8_t ReadDiscreteInputs = 0x02;
constexpr std::uint8_t WriteSingleCoil = 0x05;
constexpr std::uint8_t ExceptionFlag = 0x80;
constexpr std::size_t TcpHeader = 7; // transaction, protocol, length, unit

// Reads a 16-bit value high byte first: 0x01, 0x2c gives 300. There is no bounds check, so callers
// must know that `at + 1` is inside `bytes`.
std::uint16_t Word(const TBytes &bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::string Hex(int value)
{
    static const char digits[] = "0123456789abcdef";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

// A coil's value as a write sets it: on, off, or a value that is neither.
std::string CoilValue(std::uint16_t value)
{
    if (value == 0xff00)
        return "on";
    if (value == 0x0000)
        return "off";
    // The second Hex loses its "0x" so that the halves join: 0x1234 reads "0x1234".
    return "to " + Hex(value >> 8) + Hex(value & 0xff).substr(2) + ", which is neither on nor off";
}

// What the PDU of an answer says of `request`.
TAnswer CheckPdu(const TBytes &request, const TBytes &pdu)
{
    TAnswer answer;
    const std::uint8_t function = request[0];
    if (pdu.empty()) {
        answer.fault = "the answer was empty";
        return answer;
    }
    // A refusal repeats the function with its top bit set, 0x81 for a request of 0x01. It is
    // tested before the mismatch below, which would otherwise report it as a wrong function.
    if (pdu[0] == (function | ExceptionFlag)) {
        if (pdu.size() != 2)
            answer.fault = "the answer was not the one asked for (an exception of "
                           + std::to_string(pdu.size()) + " bytes)";
        else
            answer.exception = pdu[1];
        return answer;
    }
    if (pdu[0] != function) {
        answer.fault = "the answer was not the one asked for (function " + Hex(pdu[0])
                       + " in answer to " + Hex(function) + ")";
        return answer;
    }
    if (function == WriteSingleCoil) {
        // The size is settled first because the message below reads words up to byte 4.
        if (pdu.size() != 5) {
            answer.fault = "the answer was not the one asked for (an echo of "
                           + std::to_string(pdu.size()) + " bytes)";
        } else if (pdu != request) {
            answer.fault = "the device did not confirm the write: its answer says coil "
                           + std::to_string(Word(pdu, 1)) + " " + CoilValue(Word(pdu, 3));
        }
        return answer;
    }
    // A read of one bit: one byte of data, its lowest bit the value.
    if (pdu.size() != 3 || pdu[1] != 1 || (pdu[2] & 0xfe) != 0) {
        answer.fault = "the answer was not the one asked for (not one bit)";
        return answer;
    }
    answer.bit = (pdu[2] & 1) != 0;
    return answer;
}

} // namespace

TBytes WriteCoilRequest(int address, bool on)
{
    // The casts keep the low 16 bits of the address, high byte first: coil 300 becomes 0x01, 0x2c.
    // A device confirms by echoing these five bytes, which CheckPdu compares whole.
    return {WriteSingleCoil, static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(on ? 0xff : 0x00), 0x00};
}

TBytes ReadBitRequest(bool coil, int address)
{
    // The last two bytes ask for a count of one, which is why CheckPdu accepts just one data byte
    // with its upper seven bits clear.
    return {coil ? ReadCoils : ReadDiscreteInputs, static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address), 0x00, 0x01};
}

TBytes Framed(TTransport transport, std::uint16_t transaction, int unit, const TBytes &pdu)
{
    TBytes frame;
    // Room for the header or the unit and CRC made first: the frame is then
    // never moved while it grows.
    frame.reserve(pdu.size() + 7);
    if (transport == TTransport::Tcp) {
        // The unit byte is counted along with the PDU: a 5-byte PDU gives length 6 and a frame of
        // 12 bytes.
        const auto length = static_cast<std::uint16_t>(pdu.size() + 1);
        for (const std::uint8_t byte :
            {static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction),
                std::uint8_t(0), std::uint8_t(0), static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(unit)})
            frame.push_back(byte);
        frame.insert(frame.end(), pdu.begin(), pdu.end());
        return frame;
    }
    frame.push_back(static_cast<std::uint8_t>(unit));
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const std::uint16_t crc = Crc16(frame.data(), frame.size());
    // The CRC goes low byte first, unlike the other words here. That order is what makes Crc16
    // over the whole frame come to 0.
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

std::uint16_t Crc16(const std::uint8_t *bytes, std::size_t size)
{
    std::uint16_t crc = 0xffff;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xa001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::optional<std::size_t> MoreToRead(const TBytes &frame)
{
    // An empty frame asks for the 7 header bytes, so a reader calls once before the header and
    // once after it.
    if (frame.size() < TcpHeader)
        return TcpHeader - frame.size();
    const std::size_t length = Word(frame, 4);
    // The length counts the unit and the PDU, which is 1 to 253 bytes.
    if (length < 2 || length > 254)
        return std::nullopt;
    // The 6 bytes before the unit are not in the length: length 6 with the header read leaves 6 +
    // 6 - 7 = 5. The arithmetic is unsigned, so `frame` must not already run past its own end.
    return TcpHeader - 1 + length - frame.size();
}

std::string TcpHeaderFault(const TBytes &frame)
{
    if (const std::uint16_t protocol = Word(frame, 2); protocol != 0)
        return "the answer was not Modbus TCP (protocol " + std::to_string(protocol) + ")";
    return {};
}

std::optional<std::size_t> RtuFrameLength(const std::uint8_t *bytes, std::size_t available)
{
    if (available < 2)
        return 0;
    const std::uint8_t function = bytes[1];
    // Tested before the switch, since an exception has the same size whatever function it refuses.
    if (function & ExceptionFlag)
        return 5; // unit, function, code, CRC
    // These are the sizes of answers: a read returning one data byte takes 5 + 1 = 6. Functions
    // the driver never sends are measured too, so their frames can be stepped over.
    switch (function) {
    case ReadCoils:
    case ReadDiscreteInputs:
    case 0x03: // read holding registers
    case 0x04: // read input registers
        // unit, function, count, data, CRC
        return available < 3 ? 0 : 5 + std::size_t(bytes[2]);
    case WriteSingleCoil:
    case 0x06: // write a register
    case 0x0f: // write coils
    case 0x10: // write registers
        return 8; // unit, function, address, value or count, CRC
    default:
        return std::nullopt;
    }
}

TAnswer CheckAnswer(TTransport transport, std::uint16_t transaction, int unit,
    const TBytes &request, const TBytes &frame)
{
    TAnswer answer;
    if (transport == TTransport::Tcp) {
        if (answer.fault = TcpHeaderFault(frame); !answer.fault.empty())
            return answer;
        // Byte 6 is the unit, the last of the header. Both must match, or a late answer to an
        // earlier request would pass for this one.
        if (Word(frame, 0) != transaction || frame[6] != unit) {
            answer.foreign = true;
            return answer;
        }
        return CheckPdu(request, TBytes(frame.begin() + TcpHeader, frame.end()));
    }
    // The checksum comes before the unit, because a damaged unit byte would otherwise make a
    // garbled answer look like another device's.
    if (Crc16(frame.data(), frame.size()) != 0) {
        answer.fault = "the answer was garbled (bad checksum)";
        return answer;
    }
    if (frame[0] != unit) {
        answer.foreign = true;
        return answer;
    }
    // Drops the unit in front and the CRC behind, so the frame must hold at least three bytes.
    return CheckPdu(request, TBytes(frame.begin() + 1, frame.end() - 2));
}

std::string ExceptionWords(int code)
{
    const auto named = [code](const char *words, const char *name) {
        return std::string(words) + " (Modbus exception " + std::to_string(code) + ", " + name
               + ")";
    };
    switch (code) {
    case 1:
        return named("the device does not support this request", "illegal function");
    case 2:
        return named("the address is beyond the device's data", "illegal data address");
    case 3:
        return named("the device refused the value", "illegal data value");
    case 4:
        return named("the device failed while doing it", "server device failure");
    case 5:
        return named("the device accepted it but will take long", "acknowledge");
    case 6:
        return named("the device is busy", "server device busy");
    case 7:
        return named("the device cannot do it", "negative acknowledge");
    case 8:
        return named("the device's memory failed a parity check", "memory parity error");
    case 10:
        return named("the gateway has no path to the unit", "gateway path unavailable");
    case 11:
        return named("the unit behind the gateway did not answer",
            "gateway target device failed to respond");
    // Codes with no case, such as 9, still reach the user by number.
    default:
        return "the device refused it (Modbus exception " + std::to_string(code)
               + ", a code Modbus does not define)";
    }
}

} // namespace modbus_driver
