/*
 * Converts between the text forms the tables store and std::chrono calendar types. The parsers
 * check fixed separator positions and digits, then calendar ranges, and the writers zero-pad each
 * field. LocalNow reads the local wall clock as a local_seconds moment, which DateOf and TimeOf
 * split at midnight.
 */
#include "foundation/UDbDatas.h"

#include <cstdio>
#include <ctime>

namespace {

// Reads count decimal digits from pos. Any failure clears ok and returns 0, but a call never sets
// ok back to true, so one flag collects the outcome of several calls.
int Digits(const std::string& s, size_t pos, size_t count, bool& ok) {
    int n = 0;
    if (pos + count > s.size()) {
        ok = false;
        return 0;
    }
    for (size_t k = pos; k < pos + count; ++k) {
        if (s[k] < '0' || s[k] > '9') {
            ok = false;
            return 0;
        }
        n = n * 10 + (s[k] - '0');
    }
    return n;
}

std::string Two(long n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02ld", n);
    return buf;
}

} // namespace

bool ParseDbDate(const std::string& s, DbDate& date) {
    bool ok = s.size() >= 10 && s[4] == '-' && s[7] == '-';
    const int y = Digits(s, 0, 4, ok), m = Digits(s, 5, 2, ok), d = Digits(s, 8, 2, ok);
    if (!ok)
        return false;
    date = std::chrono::year{y} / m / d;
    // A day the month lacks, such as 2023-02-30, passes the digit checks and is rejected only here
    // by date.ok().
    return date.ok();
}

bool ParseDbTime(const std::string& s, DbTime& time) {
    bool ok = s.size() >= 5 && s[2] == ':';
    const int h = Digits(s, 0, 2, ok), m = Digits(s, 3, 2, ok);
    int sec = 0;
    if (ok && s.size() > 5) {
        ok = s[5] == ':';
        sec = Digits(s, 6, 2, ok);
        // The seconds must end the text or be followed by '.'. The fraction after it is not read,
        // so "12:30:05.750" gives 12:30:05.
        ok = ok && (s.size() == 8 || s[8] == '.');
    }
    if (!ok || h > 23 || m > 59 || sec > 59)
        return false;
    time = DbTime{std::chrono::hours{h} + std::chrono::minutes{m} + std::chrono::seconds{sec}};
    return true;
}

std::string DbTimePart(const std::string& s) {
    // This is everything after the 11 characters of "YYYY-MM-DD " or "YYYY-MM-DDT"; the separator
    // itself is not checked here.
    return s.size() > 11 ? s.substr(11) : std::string();
}

std::string DbDateText(DbDate date) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return buf;
}

std::string DbTimeText(DbTime time) {
    return Two(time.hours().count()) + ":" + Two(time.minutes().count()) + ":" + Two(time.seconds().count());
}

std::string DbDateTimeText(DbDateTime moment) {
    return DbDateText(DateOf(moment)) + " " + DbTimeText(TimeOf(moment));
}

DbDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const DbDate date = std::chrono::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday;
    return std::chrono::local_days{date} + std::chrono::hours{tm.tm_hour} + std::chrono::minutes{tm.tm_min} +
           std::chrono::seconds{tm.tm_sec};
}

DbDate DateOf(DbDateTime moment) {
    return DbDate{std::chrono::floor<std::chrono::days>(moment)};
}

DbTime TimeOf(DbDateTime moment) {
    return DbTime{moment - std::chrono::floor<std::chrono::days>(moment)};
}

std::string HoraDoDia(std::chrono::seconds s) {
    const long long total = s.count() < 0 ? 0 : s.count();
    char texto[32];
    // Hours are taken modulo 24, so 90061 s (one day, 1 h, 1 min, 1 s) gives "01:01:01".
    std::snprintf(texto, sizeof texto, "%02lld:%02lld:%02lld", total / 3600 % 24, total / 60 % 60, total % 60);
    return texto;
}
