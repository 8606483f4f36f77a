#pragma once
#include <chrono>
#include <string>

// Calendar values as the tables store them: "YYYY-MM-DD", "HH:MM:SS", "YYYY-MM-DD HH:MM:SS" (local time).
using DbDate = std::chrono::year_month_day;
using DbTime = std::chrono::hh_mm_ss<std::chrono::seconds>;
using DbDateTime = std::chrono::local_seconds;

std::string DbDateText(DbDate date);
std::string DbTimeText(DbTime time);
std::string DbDateTimeText(DbDateTime moment);
DbDateTime LocalNow();
DbDate DateOf(DbDateTime moment);
DbTime TimeOf(DbDateTime moment);

// "YYYY-MM-DD" at the start of s (what follows is not looked at); false when it is not a valid date.
bool ParseDbDate(const std::string& s, DbDate& date);
// "HH:MM", "HH:MM:SS", optionally followed by a fraction, which is dropped.
bool ParseDbTime(const std::string& s, DbTime& time);
// The time part of "YYYY-MM-DD HH:MM:SS" (or "...THH..."); "" for a bare date.
std::string DbTimePart(const std::string& s);

// A duration or a moment of the day as "hh:mm:ss": whole days are dropped, a negative duration reads 0.
std::string HoraDoDia(std::chrono::seconds s);
