#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace update {

using TimePoint = std::chrono::system_clock::time_point;

// The stored time of the last completed check: eight little-endian 16-bit fields (year,
// month, day of week, day, hour, minute, second, millisecond) in UTC, 16 bytes in all.
std::vector<unsigned char> encodeUpdateTime(TimePoint time);
// nullopt unless exactly 16 bytes holding a valid calendar time.
std::optional<TimePoint> decodeUpdateTime(const std::vector<unsigned char>& bytes);

// Whole days from `then` to `now` (truncated toward zero), plus 1; never below 0.
long long daysSince(TimePoint then, TimePoint now);

}  // namespace update
