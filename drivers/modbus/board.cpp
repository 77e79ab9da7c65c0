// A board that speaks Modbus, over TCP or over a serial line (RTU): output n
// is a coil, input n a discrete input (or a coil), as modbus.conf says. Each
// entry reports a failure by throwing std::runtime_error, whose text the
// panel shows.

#include "Driver.h"
#include "session.h"

void setup(int32_t first, int32_t second)
{
    // The panel's fixed values name no port or timing of a Modbus board: the
    // configuration file does.
    (void)first;
    (void)second;
    modbus_driver::Setup();
}

void open(int32_t output)
{
    modbus_driver::Switch(output, true);
}

void close(int32_t output)
{
    modbus_driver::Switch(output, false);
}

uint8_t readin(int32_t input)
{
    return modbus_driver::Read(input);
}
