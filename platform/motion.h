// SPDX-License-Identifier: Apache-2.0
#pragma once
// Motion, altitude and location services.
//
// On Linux, availability comes from the Industrial I/O sensors under
// /sys/bus/iio/devices (HALVANE_IIO_ROOT overrides the folder): an accelerometer,
// and a pressure sensor for relative altitude. Where there is none they report
// unavailable and start nothing.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Where work handed to a service is delivered.
class OperationQueue {
public:
    static OperationQueue& main();

    // Runs the work once on the main thread's loop, no sooner than the delay
    // from now (a delay of zero or less: at the loop's next turn).
    void addOperationAfter(std::chrono::milliseconds delay, std::function<void()> work);
};

class MotionManager {
public:
    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool isAccelerometerAvailable() const;
    void setAccelerometerUpdateInterval(std::chrono::milliseconds interval);
    // Samples are kept by the manager; without an accelerometer nothing starts.
    void startAccelerometerUpdates();
    bool isAccelerometerActive() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

struct AltitudeData {
    long long relativeAltitudeMillimetres = 0;
    long long pressurePascals = 0;
};

struct MotionError {
    std::string message;
};

class Altimeter {
public:
    Altimeter();
    ~Altimeter();
    Altimeter(const Altimeter&) = delete;
    Altimeter& operator=(const Altimeter&) = delete;

    static bool isRelativeAltitudeAvailable();
    // Exactly one of the handler's arguments is non-null.
    void startRelativeAltitudeUpdates(OperationQueue& queue,
                                      std::function<void(const AltitudeData*, const MotionError*)> handler);
    bool isActive() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
};

// Never started here; it only keeps its delegate.
class LocationManager {
public:
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<LocationManagerDelegate> delegate() const { return delegate_.lock(); }

private:
    std::weak_ptr<LocationManagerDelegate> delegate_;
};

}  // namespace platform
