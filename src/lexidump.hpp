#pragma once
// Program-wide switches, set by the command line and read by every report.

#include <cstdint>

namespace lexidump {

using byte = std::uint8_t;
using word = std::uint16_t;

inline std::int16_t columns = 0;  // 0: as many entries per line as fit
inline byte show_flags = 0;
inline byte numbers = 0;
inline byte debug_info = 0;
inline byte did_file = 0;
inline const char* prog_name = "lexidump";

}  // namespace lexidump
