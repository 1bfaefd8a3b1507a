#include "update/UpdateTime.h"

#include <cstdint>
#include <ctime>

namespace update {
namespace {

void put16(std::vector<unsigned char>& out, int value) {
    auto v = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<unsigned char>(v & 0xff));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

int get16(const std::vector<unsigned char>& in, int index) {
    return in[2 * index] | in[2 * index + 1] << 8;
}

}  // namespace

std::vector<unsigned char> encodeUpdateTime(TimePoint time) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::vector<unsigned char> out;
    put16(out, utc.tm_year + 1900);
    put16(out, utc.tm_mon + 1);
    put16(out, utc.tm_wday);
    put16(out, utc.tm_mday);
    put16(out, utc.tm_hour);
    put16(out, utc.tm_min);
    put16(out, utc.tm_sec);
    put16(out, static_cast<int>(ms % 1000));
    return out;
}

std::optional<TimePoint> decodeUpdateTime(const std::vector<unsigned char>& bytes) {
    if (bytes.size() != 16) return std::nullopt;
    const int month = get16(bytes, 1), day = get16(bytes, 3), hour = get16(bytes, 4);
    const int minute = get16(bytes, 5), second = get16(bytes, 6), milli = get16(bytes, 7);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        milli > 999) {
        return std::nullopt;
    }
    std::tm utc{};
    utc.tm_year = get16(bytes, 0) - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    // Stored in UTC, so read back as UTC: a local reading would shift the days by the zone.
    std::time_t seconds = timegm(&utc);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(milli);
}

long long daysSince(TimePoint then, TimePoint now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    const long long days = seconds / 86400 + 1;
    return days < 0 ? 0 : days;
}

}  // namespace update
