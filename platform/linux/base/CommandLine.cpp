#include "CommandLine.h"

#include "ControlClient.h"
#include "ControlCommand.h"
#include "SystemWallClock.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <variant>

namespace brimlow::platform::linuxdesktop {
namespace {

// The installed command, whatever path the program was started by.
constexpr const char* command = "brimlow";

std::string usage(const std::string& name) {
    return "Usage: brimlow [--help | --version]\n"
           "       brimlow pause [LENGTH | tomorrow | --until HH:MM]\n"
           "       brimlow resume | toggle | status [--json]\n" +
           name +
           " lives in the tray and nudges the pointer once the session has been idle for the\n"
           "threshold set in its window. Start it from the desktop's menu or with brimlow. A\n"
           "command reaches the running " +
           name +
           "; pause, resume and toggle start it when none runs.\n"
           "\n"
           "  pause                pause until resumed\n"
           "  pause LENGTH         pause for hours, minutes and seconds, such as 30m, 1h, 2h30m\n"
           "                       or 90s; at most 168h\n"
           "  pause tomorrow       pause until work hours next start\n"
           "  pause --until HH:MM  pause until the clock next reads HH:MM (24-hour)\n"
           "  resume               nudge again\n"
           "  toggle               resume if paused, else pause until resumed\n"
           "  status [--json]      what it is doing, for a person or as one JSON object; exit\n"
           "                       status 3 when it does not run\n"
           "\n"
           "Its settings are in ~/.config/pellvane/Brimlow2.conf; see brimlow(1).\n";
}

CommandLineAnswer answered(int status, std::string output) {
    CommandLineAnswer answer;
    answer.exitStatus = status;
    answer.output = std::move(output);
    return answer;
}

// One line on standard error, after the command's name.
CommandLineAnswer refused(int status, const std::string& problem) {
    CommandLineAnswer answer;
    answer.exitStatus = status;
    answer.errors = command + (": " + problem) + "\n";
    return answer;
}

CommandLineAnswer noBus(const ControlReply& reply) {
    return refused(1, "cannot reach the session bus: " + reply.failure);
}

CommandLineAnswer send(const ControlRequest& request, const ProgramIdentity& program) {
    const ControlReply reply = sendControlRequest(program.busName, request);
    switch (reply.outcome) {
    case ControlReply::Outcome::done:
        return answered(0, {});
    case ControlReply::Outcome::notRunning: {
        // A program that was not running kept nothing active: toggling it means turning it on.
        CommandLineAnswer run;
        run.startupRequest = request.kind == ControlRequest::Kind::toggle
                                 ? ControlRequest{ControlRequest::Kind::resume, std::nullopt}
                                 : request;
        return run;
    }
    case ControlReply::Outcome::noBus:
        return noBus(reply);
    case ControlReply::Outcome::failed:
        break;
    }
    return refused(1, program.name + " did not take the request: " + reply.failure);
}

CommandLineAnswer showStatus(const ShowStatus& show, const ProgramIdentity& program) {
    const StatusReply reply = readControlStatus(program.busName);
    switch (reply.outcome) {
    case ControlReply::Outcome::done:
        return answered(0, show.json ? statusJson(reply.running)
                                     : describeStatus(program.name, reply.running));
    case ControlReply::Outcome::notRunning: {
        CommandLineAnswer answer = answered(3, program.name + " is not running\n");
        if (show.json) {
            std::swap(answer.output, answer.errors);
        }
        return answer;
    }
    case ControlReply::Outcome::noBus:
        return noBus(reply);
    case ControlReply::Outcome::failed:
        break;
    }
    return refused(1, program.name + " did not tell its status: " + reply.failure);
}

} // namespace

CommandLineAnswer answerArguments(const std::vector<std::string_view>& arguments,
                                  const ProgramIdentity& program, WallClock& clock) {
    return std::visit(
        [&](const auto& asked) -> CommandLineAnswer {
            using Asked = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Asked, RunTheProgram>) {
                return {};
            } else if constexpr (std::is_same_v<Asked, ShowHelp>) {
                return answered(0, usage(program.name));
            } else if constexpr (std::is_same_v<Asked, ShowVersion>) {
                return answered(0, program.name + " " + program.version + "\n");
            } else if constexpr (std::is_same_v<Asked, UsageError>) {
                return refused(2, asked.problem);
            } else if constexpr (std::is_same_v<Asked, ShowStatus>) {
                return showStatus(asked, program);
            } else {
                return send(asked, program);
            }
        },
        parseCommand(arguments, clock));
}

CommandLineAnswer answerCommandLine(int argc, char** argv, const ProgramIdentity& program) {
    SystemWallClock clock;
    // A process may be started with no arguments at all, not even its name.
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const CommandLineAnswer answer = answerArguments(arguments, program, clock);
    std::fputs(answer.output.c_str(), stdout);
    std::fputs(answer.errors.c_str(), stderr);
    std::fflush(stdout);
    return answer;
}

} // namespace brimlow::platform::linuxdesktop
