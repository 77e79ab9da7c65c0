// The kit's header and the program's own declarations of the driver's entries
// must agree. The program cannot include the kit's header (its open and close
// would meet the C library's), so this file, which includes nothing else that
// declares them, holds each entry against the program's type. It is compiled
// with every build and makes no code.

#include "Driver.h"
#include "device/driver_library.h"

#include <type_traits>

static_assert(std::is_same_v<decltype(setup), TSetupEntry>, "setup differs from the kit's");
static_assert(std::is_same_v<decltype(open), TOpenEntry>, "open differs from the kit's");
static_assert(std::is_same_v<decltype(close), TCloseEntry>, "close differs from the kit's");
static_assert(std::is_same_v<decltype(readin), TReadinEntry>, "readin differs from the kit's");
