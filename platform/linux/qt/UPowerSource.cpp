#include "UPowerSource.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace brimlow::platform::linuxdesktop {
namespace {

const QString upower = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
// The composite of the machine's power supplies, which UPower keeps even where there are none.
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString onBatteryName = QStringLiteral("OnBattery");
const QString isPresentName = QStringLiteral("IsPresent");
const QString typeName = QStringLiteral("Type");
// UPower's UP_DEVICE_KIND_BATTERY.
constexpr uint batteryType = 2;
// The start waits this long for an answer; a UPower slower than that is heard from as its name
// appears or its properties change.
constexpr int startupAnswerMs = 500;

QDBusMessage getAll(const QString& path, const QString& interface) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(upower, path, properties, QStringLiteral("GetAll"));
    get << interface;
    return get;
}

} // namespace

class UPowerSource::Impl final : public QObject {
    Q_OBJECT
public:
    Impl() : system_(QDBusConnection::systemBus()) {
        if (!system_.isConnected()) {
            return;
        }
        system_.connect(upower, upowerPath, properties, QStringLiteral("PropertiesChanged"), this,
                        SLOT(managerChanged(QString, QVariantMap)));
        system_.connect(upower, displayDevicePath, properties, QStringLiteral("PropertiesChanged"),
                        this, SLOT(displayDeviceChanged(QString, QVariantMap)));
        watcher_.setConnection(system_);
        watcher_.setWatchMode(QDBusServiceWatcher::WatchForRegistration |
                              QDBusServiceWatcher::WatchForUnregistration);
        watcher_.addWatchedService(upower);
        connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { askAll(); });
        connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { forget(); });
        // Asked without looking for the name first: a system whose UPower starts on demand
        // starts it now.
        const QDBusMessage manager =
            system_.call(getAll(upowerPath, upower), QDBus::Block, startupAnswerMs);
        if (manager.type() == QDBusMessage::ReplyMessage) {
            running_ = true;
            applyManager(propertiesIn(manager));
            applyDisplayDevice(propertiesIn(system_.call(getAll(displayDevicePath, deviceInterface),
                                                         QDBus::Block, startupAnswerMs)));
        }
        announced_ = state();
    }

    bool onBattery() const { return running_ && hasBattery() && onBattery_; }

    std::string unavailableReason() const {
        if (!system_.isConnected()) {
            return "Brimlow cannot reach the system bus, so it cannot tell when this computer "
                   "runs on battery.";
        }
        if (!running_) {
            return "UPower is not running, so Brimlow cannot tell when this computer runs on "
                   "battery.";
        }
        if (!hasBattery()) {
            return "This computer has no battery, so Brimlow never pauses for it.";
        }
        return {};
    }

    std::string description() const {
        if (!running_) {
            return "no power service (UPower)";
        }
        return hasBattery() ? "power state from UPower" : "power state from UPower, no battery";
    }

    void observe(std::function<void()> changed) { observers_.push_back(std::move(changed)); }

private slots:
    // UPower sends the new values themselves, never only their names.
    void managerChanged(const QString& interface, const QVariantMap& changed) {
        if (interface == upower) {
            applyManager(changed);
            announceIfChanged();
        }
    }

    void displayDeviceChanged(const QString& interface, const QVariantMap& changed) {
        if (interface == deviceInterface) {
            applyDisplayDevice(changed);
            announceIfChanged();
        }
    }

private:
    struct State {
        bool onBattery = false;
        std::string reason;
        bool operator==(const State&) const = default;
    };

    State state() const { return {onBattery(), unavailableReason()}; }

    bool hasBattery() const { return displayDevicePresent_ && displayDeviceType_ == batteryType; }

    static QVariantMap propertiesIn(const QDBusMessage& answer) {
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            return {};
        }
        return qdbus_cast<QVariantMap>(answer.arguments().front());
    }

    void applyManager(const QVariantMap& changed) {
        if (changed.contains(onBatteryName)) {
            onBattery_ = changed.value(onBatteryName).toBool();
        }
    }

    // A signal carries only what changed; a full answer carries both.
    void applyDisplayDevice(const QVariantMap& changed) {
        if (changed.contains(isPresentName)) {
            displayDevicePresent_ = changed.value(isPresentName).toBool();
        }
        if (changed.contains(typeName)) {
            displayDeviceType_ = changed.value(typeName).toUInt();
        }
    }

    // Both objects are asked at once, without blocking the main thread. Each answer is taken as
    // it comes, so a change signalled after it (which arrives after it) is never undone by it;
    // the observers hear once both are in, so a UPower that appears is announced once. Answers
    // meant for a UPower that has since gone are dropped.
    void askAll() {
        const unsigned generation = ++generation_;
        answersAwaited_ = 2;
        managerAnswered_ = false;
        auto* manager =
            new QDBusPendingCallWatcher(system_.asyncCall(getAll(upowerPath, upower)), this);
        connect(manager, &QDBusPendingCallWatcher::finished, this, [this, manager, generation] {
            manager->deleteLater();
            if (generation != generation_) {
                return;
            }
            if (!manager->isError()) {
                managerAnswered_ = true;
                applyManager(propertiesIn(manager->reply()));
            }
            answerArrived();
        });
        auto* device = new QDBusPendingCallWatcher(
            system_.asyncCall(getAll(displayDevicePath, deviceInterface)), this);
        connect(device, &QDBusPendingCallWatcher::finished, this, [this, device, generation] {
            device->deleteLater();
            if (generation != generation_) {
                return;
            }
            // A UPower without a display device reports no battery.
            displayDevicePresent_ = false;
            applyDisplayDevice(propertiesIn(device->reply()));
            answerArrived();
        });
    }

    void answerArrived() {
        if (--answersAwaited_ > 0) {
            return;
        }
        running_ = managerAnswered_;
        announceIfChanged();
    }

    void forget() {
        ++generation_;
        running_ = false;
        onBattery_ = false;
        displayDevicePresent_ = false;
        announceIfChanged();
    }

    void announceIfChanged() {
        State now = state();
        if (now == announced_) {
            return;
        }
        announced_ = std::move(now);
        for (const auto& changed : observers_) {
            changed();
        }
    }

    QDBusConnection system_;
    QDBusServiceWatcher watcher_;
    // What UPower said last, kept as it comes; none of it counts while UPower doesn't answer.
    bool running_ = false;
    bool onBattery_ = false;
    bool displayDevicePresent_ = false;
    uint displayDeviceType_ = 0;
    // Counts UPower's comings and goings, so that a late answer is known for what it is.
    unsigned generation_ = 0;
    int answersAwaited_ = 0;
    bool managerAnswered_ = false;
    // What the observers were last told of.
    State announced_;
    std::vector<std::function<void()>> observers_;
};

UPowerSource::UPowerSource() : impl_(std::make_unique<Impl>()) {}

UPowerSource::~UPowerSource() = default;

bool UPowerSource::onBattery() const {
    return impl_->onBattery();
}

std::string UPowerSource::unavailableReason() const {
    return impl_->unavailableReason();
}

void UPowerSource::observe(std::function<void()> changed) {
    impl_->observe(std::move(changed));
}

std::string UPowerSource::description() const {
    return impl_->description();
}

} // namespace brimlow::platform::linuxdesktop

#include "UPowerSource.moc"
