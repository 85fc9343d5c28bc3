#pragma once

// The keys of the user's preference store; these names are what users' stored files hold.
namespace brimlow::keys {

inline constexpr const char* idleSeconds = "idleseconds";
inline constexpr const char* hideIcon = "hideicon";
inline constexpr const char* movedCount = "movedcount";
inline constexpr const char* appRunning = "apprunning";
inline constexpr const char* launchCount = "launchcount";
inline constexpr const char* noUpdatePrompt = "noupdateprompt";
// Work hours: on or off (1 or 0), the days ("Mon Tue Wed Thu Fri"), and the start and end
// ("09:00", "17:00").
inline constexpr const char* workHours = "workhours";
inline constexpr const char* workDays = "workdays";
inline constexpr const char* workStart = "workstart";
inline constexpr const char* workEnd = "workend";
inline constexpr const char* pauseOnBattery = "pauseonbattery";
// The user's pause or keep-active time: "pause" or "keepactive" (anything else: none), and its
// start and end in seconds since the epoch (an end of 0: until resumed).
inline constexpr const char* hold = "hold";
inline constexpr const char* holdStart = "holdstart";
inline constexpr const char* holdEnd = "holdend";

} // namespace brimlow::keys
