#pragma once
// The one function of libprotocolo.so. The status window calls it to issue a receipt.
#include <cstdint>

// Issues a receipt for the processes still without one, over the station configuration file iniFileName: the
// receipt's number; 0 when the server answered 0 (no receipt); -1 when no receipt was issued. The library shows
// its own messages, as boxes when the program has a QApplication and calls from its thread, in the station's
// trace otherwise.
extern "C" __attribute__((visibility("default"))) int32_t GeraProtocolo(const char* iniFileName) noexcept;
