#include "ControlClient.h"

#include "SessionBusAddress.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <dbus/dbus.h>
#include <functional>
#include <limits>
#include <memory>
#include <variant>

namespace brimlow::platform::linuxdesktop {
namespace {

// As long as a second start waits for the running copy to take its hand-over.
constexpr int replyTimeoutMs = 5000;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class Error {
public:
    Error() { dbus_error_init(&error_); }
    ~Error() { dbus_error_free(&error_); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    DBusError* get() { return &error_; }
    bool is(const char* name) const { return dbus_error_has_name(&error_, name); }
    // Its own words, or its name where it has none.
    std::string words() const {
        return error_.message != nullptr && *error_.message != '\0' ? error_.message : error_.name;
    }

private:
    DBusError error_;
};

// A connection of our own: the shared one libdbus keeps would stay open after we are done.
class SessionBus {
public:
    SessionBus() {
        const std::optional<std::string> address = sessionBusAddress();
        if (!address) {
            failure_ = "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR has no bus";
            return;
        }
        Error error;
        connection_ = dbus_connection_open_private(address->c_str(), error.get());
        if (connection_ != nullptr && !dbus_bus_register(connection_, error.get())) {
            close();
        }
        if (connection_ == nullptr) {
            failure_ = error.words();
            return;
        }
        dbus_connection_set_exit_on_disconnect(connection_, false);
    }
    ~SessionBus() { close(); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    DBusConnection* connection() const { return connection_; }
    const std::string& failure() const { return failure_; }

private:
    void close() {
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
            connection_ = nullptr;
        }
    }

    DBusConnection* connection_ = nullptr;
    std::string failure_;
};

using Outcome = ControlReply::Outcome;

// The reply of the program holding `busName` to `member` of `interface` at the control path,
// with the arguments `append` adds; null with `reply` saying why when there is none.
Message ask(const std::string& busName, const char* interface, const char* member,
            const std::function<bool(DBusMessageIter&)>& append, ControlReply& reply) {
    if (!dbus_validate_bus_name(busName.c_str(), nullptr)) {
        reply = {Outcome::failed, "'" + busName + "' is not a bus name"};
        return nullptr;
    }
    SessionBus bus;
    if (bus.connection() == nullptr) {
        reply = {Outcome::noBus, bus.failure()};
        return nullptr;
    }
    Message call(dbus_message_new_method_call(busName.c_str(), applicationPath, interface, member));
    DBusMessageIter arguments;
    if (call != nullptr) {
        dbus_message_iter_init_append(call.get(), &arguments);
    }
    if (call == nullptr || !append(arguments)) {
        reply = {Outcome::failed, "out of memory"};
        return nullptr;
    }
    // Where nobody holds the name the bus says so at once, rather than start anything.
    dbus_message_set_auto_start(call.get(), false);
    Error error;
    Message answer(dbus_connection_send_with_reply_and_block(bus.connection(), call.get(),
                                                             replyTimeoutMs, error.get()));
    if (answer != nullptr) {
        reply = {Outcome::done, {}};
    } else if (error.is(DBUS_ERROR_NAME_HAS_NO_OWNER) || error.is(DBUS_ERROR_SERVICE_UNKNOWN)) {
        reply = {Outcome::notRunning, {}};
    } else if (error.is(DBUS_ERROR_NO_REPLY) || error.is(DBUS_ERROR_TIMEOUT)) {
        reply = {Outcome::failed,
                 "no answer within " + std::to_string(replyTimeoutMs / 1000) + " seconds"};
    } else if (error.is(DBUS_ERROR_UNKNOWN_METHOD) || error.is(DBUS_ERROR_UNKNOWN_OBJECT) ||
               error.is(DBUS_ERROR_UNKNOWN_INTERFACE)) {
        // A copy started before an update: the installed command is newer than it.
        reply = {Outcome::failed, "the running copy does not know this request (" + error.words() +
                                      "); it may be an older version: quit it and start it again"};
    } else {
        reply = {Outcome::failed, error.words()};
    }
    return answer;
}

const char* actionName(ControlRequest::Kind kind) {
    using Kind = ControlRequest::Kind;
    switch (kind) {
    case Kind::pause:
        return "pause";
    case Kind::pauseUntilTomorrow:
        return "pause-until-tomorrow";
    case Kind::resume:
        return "resume";
    case Kind::toggle:
        return "toggle";
    case Kind::showPreferences:
        return "preferences";
    }
    return "toggle";
}

// A property's value, inside its variant, read into `target` where its type fits.
bool read(DBusMessageIter& value, std::string& target) {
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRING) {
        return false;
    }
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    target = text;
    return true;
}

bool read(DBusMessageIter& value, std::int64_t& target) {
    const int type = dbus_message_iter_get_arg_type(&value);
    // Reading a descriptor would duplicate it.
    if (!dbus_type_is_fixed(type) || type == DBUS_TYPE_UNIX_FD) {
        return false;
    }
    DBusBasicValue basic{};
    dbus_message_iter_get_basic(&value, &basic);
    switch (type) {
    case DBUS_TYPE_BYTE:
        target = basic.byt;
        return true;
    case DBUS_TYPE_INT16:
        target = basic.i16;
        return true;
    case DBUS_TYPE_UINT16:
        target = basic.u16;
        return true;
    case DBUS_TYPE_INT32:
        target = basic.i32;
        return true;
    case DBUS_TYPE_UINT32:
        target = basic.u32;
        return true;
    case DBUS_TYPE_INT64:
        target = basic.i64;
        return true;
    case DBUS_TYPE_UINT64:
        target = std::int64_t(
            std::min<dbus_uint64_t>(basic.u64, std::numeric_limits<std::int64_t>::max()));
        return true;
    default:
        return false;
    }
}

bool read(DBusMessageIter& value, int& target) {
    std::int64_t wide = 0;
    if (!read(value, wide)) {
        return false;
    }
    target = int(std::clamp<std::int64_t>(wide, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max()));
    return true;
}

bool read(DBusMessageIter& value, bool& target) {
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) {
        return false;
    }
    dbus_bool_t truth = false;
    dbus_message_iter_get_basic(&value, &truth);
    target = truth;
    return true;
}

bool read(DBusMessageIter& value, double& target) {
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_DOUBLE) {
        return false;
    }
    dbus_message_iter_get_basic(&value, &target);
    return true;
}

// The properties of a GetAll reply (a{sv}) into `running`; why not, when they cannot be.
std::string readProperties(DBusMessage* reply, RunningStatus& running) {
    ControlStatus& status = running.status;
    struct Property {
        const char* name;
        std::variant<std::string*, std::int64_t*, int*, bool*, double*> target;
        bool seen = false;
    };
    std::array<Property, 9> properties{{
        {"State", &status.state},
        {"Until", &status.until},
        {"Description", &status.description},
        {"Count", &status.count},
        {"Threshold", &status.threshold},
        {"Locked", &status.locked},
        {"MayMovePointer", &status.mayMovePointer},
        {"Mechanism", &running.mechanism},
        {"IdleSeconds", &status.idleSeconds},
    }};
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(reply, &arguments) ||
        std::strcmp(dbus_message_get_signature(reply), "a{sv}") != 0) {
        return std::string("an answer of type '") + dbus_message_get_signature(reply) +
               "' where properties (a{sv}) were expected";
    }
    DBusMessageIter entries;
    dbus_message_iter_recurse(&arguments, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        DBusMessageIter value;
        const char* name = nullptr;
        dbus_message_iter_recurse(&entries, &entry);
        dbus_message_iter_get_basic(&entry, &name);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &value);
        // A property added later is not ours to read.
        const auto property =
            std::find_if(properties.begin(), properties.end(),
                         [&](const Property& p) { return p.name == std::string_view(name); });
        if (property == properties.end()) {
            continue;
        }
        if (!std::visit([&](auto* target) { return read(value, *target); }, property->target)) {
            return std::string("its ") + property->name + " is of an unexpected type";
        }
        property->seen = true;
    }
    for (const Property& property : properties) {
        if (!property.seen) {
            return std::string("its answer has no ") + property.name;
        }
    }
    return {};
}

} // namespace

ControlReply sendControlRequest(const std::string& busName, const ControlRequest& request) {
    ControlReply reply;
    ask(
        busName, "org.freedesktop.Application", "ActivateAction",
        [&](DBusMessageIter& arguments) {
            const char* action = actionName(request.kind);
            DBusMessageIter parameters;
            DBusMessageIter platformData;
            if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &action) ||
                !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "v", &parameters)) {
                return false;
            }
            if (request.seconds) {
                DBusMessageIter variant;
                const dbus_int64_t seconds = *request.seconds;
                if (!dbus_message_iter_open_container(&parameters, DBUS_TYPE_VARIANT, "x",
                                                      &variant) ||
                    !dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &seconds) ||
                    !dbus_message_iter_close_container(&parameters, &variant)) {
                    return false;
                }
            }
            return dbus_message_iter_close_container(&arguments, &parameters) &&
                   dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}",
                                                    &platformData) &&
                   dbus_message_iter_close_container(&arguments, &platformData);
        },
        reply);
    return reply;
}

StatusReply readControlStatus(const std::string& busName) {
    StatusReply reply;
    Message answer = ask(
        busName, DBUS_INTERFACE_PROPERTIES, "GetAll",
        [](DBusMessageIter& arguments) {
            const char* interface = controlInterface;
            return dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &interface) != 0;
        },
        reply);
    if (answer != nullptr) {
        if (std::string failure = readProperties(answer.get(), reply.running); !failure.empty()) {
            reply.outcome = Outcome::failed;
            reply.failure = std::move(failure);
        }
    }
    return reply;
}

} // namespace brimlow::platform::linuxdesktop
