// SPDX-License-Identifier: Apache-2.0
// Motion, altitude and location services over Linux Industrial I/O sensors.

#include "platform/motion.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace platform {

namespace {

namespace fs = std::filesystem;

// Reads accelerometer and pressure values from text files in IIO device folders and delivers
// results through GLib main loop sources. The manager looks up its device once, at construction,
// and a repeating timer refreshes its last sample; the altimeter searches again for each check and
// reading, and delivers one result from an idle callback. Timer and idle callbacks hold a raw
// pointer to the owner's Impl, so each Impl destructor removes a source that is still pending.
fs::path iioRoot() {
    const char* root = std::getenv("HALVANE_IIO_ROOT");
    return root && *root ? fs::path(root) : fs::path("/sys/bus/iio/devices");
}

// The first device directory that has any of the given channel files.
std::optional<fs::path> findDevice(std::initializer_list<const char*> channels) {
    // With the error code, a missing or unreadable root gives an empty range instead of an
    // exception, so the sensor counts as unavailable.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(iioRoot(), ec)) {
        for (const char* channel : channels)
            if (fs::exists(entry.path() / channel, ec)) return entry.path();
    }
    return std::nullopt;
}

// A file that is missing and one that does not start with a number both give nullopt, which lets
// callers fall back to another file.
std::optional<double> readNumber(const fs::path& file) {
    std::ifstream in(file);
    double value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

// A channel's value in its IIO unit: _input as is, else _raw times _scale.
std::optional<double> readChannel(const fs::path& device, const std::string& channel) {
    if (auto input = readNumber(device / ("in_" + channel + "_input"))) return input;
    auto raw = readNumber(device / ("in_" + channel + "_raw"));
    if (!raw) return std::nullopt;
    // Axes may share one scale file: for "accel_x" the prefix is "accel", so in_accel_x_scale is
    // tried first, then in_accel_scale. A raw 200 with scale 0.5 gives 100; with neither file the
    // raw value is returned. "pressure" has no underscore, so its prefix is the whole name.
    std::string prefix = channel.substr(0, channel.rfind('_'));
    auto scale = readNumber(device / ("in_" + channel + "_scale"));
    if (!scale) scale = readNumber(device / ("in_" + prefix + "_scale"));
    return *raw * scale.value_or(1.0);
}

}  // namespace

OperationQueue& OperationQueue::main() {
    static OperationQueue queue;
    return queue;
}

void OperationQueue::addOperationAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    if (!work) return;
    // Clamped before the cast, so a negative delay becomes 0 rather than wrapping to a huge
    // unsigned one.
    const auto interval = static_cast<guint>(std::clamp<long long>(delay.count(), 0, G_MAXUINT));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, interval,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source triggers the destroy notify below, which frees the heap copy of
            // the work.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- Accelerometer ----

struct MotionManager::Impl {
    ~Impl() {
        if (timer) g_source_remove(timer);
    }
    void sample() {
        // An axis that cannot be read keeps its previous value.
        for (int axis = 0; axis < 3; ++axis)
            if (auto value = readChannel(*device, std::string("accel_") + "xyz"[axis])) lastSample[axis] = *value;
    }
    std::optional<fs::path> device = findDevice({"in_accel_x_raw"});
    std::chrono::milliseconds interval{100};
    guint timer = 0;
    double lastSample[3] = {0, 0, 0};
};

MotionManager::MotionManager() : impl_(std::make_unique<Impl>()) {}

MotionManager::~MotionManager() = default;

bool MotionManager::isAccelerometerAvailable() const { return impl_->device.has_value(); }

void MotionManager::setAccelerometerUpdateInterval(std::chrono::milliseconds interval) {
    // At least 1 ms, so the timer never gets a zero or negative interval. The value is read when
    // the timer is created, so set it before starting.
    impl_->interval = std::max(interval, std::chrono::milliseconds(1));
}

void MotionManager::startAccelerometerUpdates() {
    if (!impl_->device || impl_->timer) return;
    // Sampled at once, since the timer first fires only after a full interval.
    impl_->sample();
    impl_->timer = g_timeout_add(static_cast<guint>(impl_->interval.count()), +[](gpointer data) -> gboolean {
        static_cast<Impl*>(data)->sample();
        return G_SOURCE_CONTINUE;
    }, impl_.get());
}

bool MotionManager::isAccelerometerActive() const { return impl_->timer != 0; }

// ---- Altimeter ----

struct Altimeter::Impl {
    ~Impl() {
        if (delivery) g_source_remove(delivery);
    }
    guint delivery = 0;
    bool active = false;
    std::function<void(const AltitudeData*, const MotionError*)> handler;
};

Altimeter::Altimeter() : impl_(std::make_unique<Impl>()) {}

Altimeter::~Altimeter() = default;

bool Altimeter::isRelativeAltitudeAvailable() {
    return findDevice({"in_pressure_raw", "in_pressure_input"}).has_value();
}

// Delivers the first reading (the reference, relative altitude 0) on the main
// loop; the layer keeps no timer for the pressure sensor.
void Altimeter::startRelativeAltitudeUpdates(OperationQueue&,
                                             std::function<void(const AltitudeData*, const MotionError*)> handler) {
    // The active flag is not cleared after delivery, so each altimeter delivers at most once.
    if (impl_->active || !isRelativeAltitudeAvailable()) return;
    impl_->active = true;
    impl_->handler = std::move(handler);
    impl_->delivery = g_idle_add(+[](gpointer data) -> gboolean {
        auto* impl = static_cast<Impl*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so the id is cleared for the destructor not
        // to remove it again.
        impl->delivery = 0;
        auto device = findDevice({"in_pressure_raw", "in_pressure_input"});
        // IIO reports pressure in kilopascals.
        auto kilopascals = device ? readChannel(*device, "pressure") : std::nullopt;
        if (!impl->handler) return G_SOURCE_REMOVE;
        if (kilopascals) {
            // Kilopascals to whole pascals: 101.325 becomes 101325. The struct is a local, so the
            // handler's pointer is valid only during the call.
            AltitudeData data{0, std::llround(*kilopascals * 1000)};
            impl->handler(&data, nullptr);
        } else {
            MotionError error{"the pressure sensor could not be read"};
            impl->handler(nullptr, &error);
        }
        return G_SOURCE_REMOVE;
    }, impl_.get());
}

bool Altimeter::isActive() const { return impl_->active; }

}  // namespace platform
