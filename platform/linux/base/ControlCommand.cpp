#include "ControlCommand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace brimlow::platform::linuxdesktop {
namespace {

using Kind = ControlRequest::Kind;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isDigit);
}

// Control characters as '?': C0, DEL, and C1 (U+0080 to U+009F, which some terminals take as
// the start of an escape sequence).
std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7f) {
            shown += '?';
        } else if (byte == 0xc2 && at + 1 < text.size() &&
                   static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
            shown += '?';
            ++at;
        } else {
            shown += text[at];
        }
    }
    return shown;
}

// An argument as the user typed it, safe to print in one line.
std::string quoted(std::string_view argument) {
    return "'" + printable(argument) + "'";
}

UsageError unexpected(std::string_view argument) {
    return {"unexpected argument " + quoted(argument) + "; try 'brimlow --help'"};
}

// The seconds a length such as 2h30m stands for; nothing when it is not one. Any number past the
// longest pause reads as one second more, so digits enough to overflow are simply too long.
std::optional<std::int64_t> lengthSeconds(std::string_view text) {
    struct Unit {
        char letter;
        std::int64_t seconds;
    };
    constexpr std::array<Unit, 3> units{{{'h', 3600}, {'m', 60}, {'s', 1}}};
    constexpr std::int64_t tooLong = ControlRequest::longestPauseSeconds + 1;
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    auto nextUnit = units.begin();
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t digits = at;
        std::int64_t value = 0;
        for (; at < text.size() && isDigit(text[at]); ++at) {
            value = std::min(value * 10 + (text[at] - '0'), tooLong);
        }
        if (at == digits || at == text.size()) {
            return std::nullopt;
        }
        // Each unit once, the larger first: "1m1h" and "1h1h" are mistakes, not 61 minutes.
        const auto unit = std::find_if(nextUnit, units.end(),
                                       [&](const Unit& u) { return u.letter == text[at]; });
        if (unit == units.end()) {
            return std::nullopt;
        }
        total = std::min(total + value * unit->seconds, tooLong);
        nextUnit = unit + 1;
    }
    return total;
}

// The minute of the day that HH:MM (24-hour, one or two hour digits) names; nothing for any
// other text.
std::optional<int> minuteOfDay(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view hours = text.substr(0, colon);
    const std::string_view minutes = text.substr(colon + 1);
    if (hours.empty() || hours.size() > 2 || minutes.size() != 2 || !allDigits(hours) ||
        !allDigits(minutes)) {
        return std::nullopt;
    }
    const int hour = hours.size() == 1 ? hours[0] - '0' : (hours[0] - '0') * 10 + hours[1] - '0';
    const int minute = (minutes[0] - '0') * 10 + minutes[1] - '0';
    if (hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return hour * 60 + minute;
}

// Seconds from now until the local clock next reads `minute`: today if that is still to come,
// else tomorrow.
std::int64_t secondsUntil(int minute, WallClock& clock) {
    const std::int64_t now = clock.now();
    const LocalTime today = clock.localTime(now);
    std::int64_t next = clock.instantOf(today.year, today.month, today.day, minute);
    if (next <= now) {
        // Today's noon plus a day falls on tomorrow's date whatever a daylight-saving change
        // does to that day's length; a day that a zone skipped whole is skipped here too.
        const LocalTime tomorrow = clock.localTime(
            clock.instantOf(today.year, today.month, today.day, 12 * 60) + 24 * 3600);
        next = clock.instantOf(tomorrow.year, tomorrow.month, tomorrow.day, minute);
    }
    return next - now;
}

Command parsePause(const std::vector<std::string_view>& arguments, WallClock& clock) {
    if (arguments.size() == 1) {
        return ControlRequest{Kind::pause, std::nullopt};
    }
    const std::string_view what = arguments[1];
    std::size_t taken = 2;
    Command command;
    if (what == "tomorrow") {
        command = ControlRequest{Kind::pauseUntilTomorrow, std::nullopt};
    } else if (what == "--until") {
        if (arguments.size() == 2) {
            return UsageError{"'pause --until' needs a time of day such as 17:30"};
        }
        const std::string_view time = arguments[2];
        const std::optional<int> minute = minuteOfDay(time);
        if (!minute) {
            return UsageError{quoted(time) +
                              " is not a time of day such as 17:30 (24-hour, 00:00 to 23:59)"};
        }
        command = ControlRequest{Kind::pause, secondsUntil(*minute, clock)};
        taken = 3;
    } else {
        const std::optional<std::int64_t> seconds = lengthSeconds(what);
        if (!seconds) {
            return UsageError{quoted(what) +
                              " is not a pause length such as 30m, 1h, 2h30m or 90s"};
        }
        if (*seconds == 0) {
            return UsageError{"a pause of " + quoted(what) +
                              " would end at once: give a length above 0"};
        }
        if (*seconds > ControlRequest::longestPauseSeconds) {
            return UsageError{quoted(what) +
                              " is longer than a pause length may be (168h, a week); 'pause' "
                              "alone pauses until resumed"};
        }
        command = ControlRequest{Kind::pause, *seconds};
    }
    if (arguments.size() > taken) {
        return unexpected(arguments[taken]);
    }
    return command;
}

// The idle time as a number: 0, as the idle clock says when it can't tell, for one that is no
// number at all (JSON has no spelling for those).
double finiteSeconds(double seconds) {
    return std::isfinite(seconds) ? seconds : 0;
}

// Written without the locale: a program that set one would otherwise print "12,5".
std::string decimal(double value, std::optional<int> precision) {
    std::array<char, 400> text{};
    const std::to_chars_result written =
        precision ? std::to_chars(text.data(), text.data() + text.size(), value,
                                  std::chars_format::fixed, *precision)
                  : std::to_chars(text.data(), text.data() + text.size(), value);
    return written.ec == std::errc() ? std::string(text.data(), written.ptr) : "0";
}

std::string jsonString(const std::string& text) {
    std::string escaped = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            escaped += "\\\"";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                constexpr const char* hex = "0123456789abcdef";
                escaped += "\\u00";
                escaped += hex[c >> 4];
                escaped += hex[c & 0xf];
            } else {
                escaped += c;
            }
        }
    }
    return escaped + "\"";
}

} // namespace

Command parseCommand(const std::vector<std::string_view>& arguments, WallClock& clock) {
    if (arguments.empty()) {
        return RunTheProgram{};
    }
    const std::string_view word = arguments[0];
    if (word == "pause") {
        return parsePause(arguments, clock);
    }
    const bool json = word == "status" && arguments.size() > 1 && arguments[1] == "--json";
    Command command;
    if (word == "--help") {
        command = ShowHelp{};
    } else if (word == "--version") {
        command = ShowVersion{};
    } else if (word == "resume") {
        command = ControlRequest{Kind::resume, std::nullopt};
    } else if (word == "toggle") {
        command = ControlRequest{Kind::toggle, std::nullopt};
    } else if (word == "status") {
        command = ShowStatus{json};
    } else {
        return unexpected(word);
    }
    const std::size_t taken = json ? 2 : 1;
    if (arguments.size() > taken) {
        return unexpected(arguments[taken]);
    }
    return command;
}

std::string describeStatus(const std::string& name, const RunningStatus& running) {
    const ControlStatus& status = running.status;
    const std::string state = status.description.empty() ? status.state : status.description;
    std::string permission = status.mayMovePointer ? "allowed" : "not allowed";
    if (!running.mechanism.empty()) {
        permission += " (" + running.mechanism + ")";
    }
    return printable(name + " is " + state) + "\n" + "Idle for " +
           decimal(finiteSeconds(status.idleSeconds), 1) + " s; it nudges after " +
           std::to_string(status.threshold) + " s of idle time\n" + "Moved the pointer " +
           std::to_string(status.count) + (status.count == 1 ? " time\n" : " times\n") +
           "Screen locked: " + (status.locked ? "yes\n" : "no\n") +
           "Moving the pointer: " + printable(permission) + "\n";
}

std::string statusJson(const RunningStatus& running) {
    const ControlStatus& status = running.status;
    const auto boolean = [](bool value) { return value ? "true" : "false"; };
    return "{\"state\":" + jsonString(status.state) + ",\"until\":" + std::to_string(status.until) +
           ",\"description\":" + jsonString(status.description) +
           ",\"idleSeconds\":" + decimal(finiteSeconds(status.idleSeconds), std::nullopt) +
           ",\"threshold\":" + std::to_string(status.threshold) +
           ",\"count\":" + std::to_string(status.count) + ",\"locked\":" + boolean(status.locked) +
           ",\"mayMovePointer\":" + boolean(status.mayMovePointer) +
           ",\"mechanism\":" + jsonString(running.mechanism) + "}\n";
}

} // namespace brimlow::platform::linuxdesktop
