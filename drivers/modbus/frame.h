#pragma once

#include "config.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modbus_driver {

using TBytes = std::vector<std::uint8_t>;

// The driver's three requests as Modbus PDUs (function code and data).
TBytes WriteCoilRequest(int address, bool on);
TBytes ReadBitRequest(bool coil, int address);

// A request framed for the line: over TCP after a header (MBAP) with the
// transaction id, over RTU with the unit before and the CRC after.
TBytes Framed(TTransport transport, std::uint16_t transaction, int unit, const TBytes &pdu);

// The answer to `request` (a PDU), once its frame is whole. Over TCP `frame`
// holds the header and the PDU, over RTU the unit, the PDU and the CRC.
struct TAnswer {
    // Set when the frame is a whole, sound Modbus frame, but of another
    // exchange: another transaction, another unit. It is skipped.
    bool foreign = false;
    // What the answer says, when it answers the request.
    std::optional<int> exception; // the device refused, with this code
    bool bit = false; // a read's bit
    // Why the frame cannot be the answer, when it is not.
    std::string fault;
};
TAnswer CheckAnswer(TTransport transport, std::uint16_t transaction, int unit,
    const TBytes &request, const TBytes &frame);

// How many bytes of a TCP answer to read, knowing its first `frame.size()`
// bytes: 0 when it is whole, or nothing when those bytes already show the
// frame is no Modbus TCP answer. The first 7 bytes (the header) tell.
std::optional<std::size_t> MoreToRead(const TBytes &frame);

// Why a TCP answer's header, once whole, shows it is no Modbus TCP answer at
// all, or nothing when it may be one.
std::string TcpHeaderFault(const TBytes &frame);

// The length of the serial (RTU) frame that `available` bytes at `bytes`
// begin, from its function and, for some, its byte count: nothing for a
// function whose frames the driver cannot measure, 0 while too few bytes have
// come to tell.
std::optional<std::size_t> RtuFrameLength(const std::uint8_t *bytes, std::size_t available);

// Modbus's CRC-16 of `size` bytes; 0 over a whole RTU frame that is sound.
std::uint16_t Crc16(const std::uint8_t *bytes, std::size_t size);

// A Modbus exception code in words, as a device's manual names it.
std::string ExceptionWords(int code);

} // namespace modbus_driver
