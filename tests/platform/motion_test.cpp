// SPDX-License-Identifier: Apache-2.0
// Motion services against a fake Industrial I/O tree.

#include "platform/motion.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/platform-iio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        setenv("HALVANE_IIO_ROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        setenv("HALVANE_IIO_ROOT", "", 1);
        fs::remove_all(root_);
    }
    void addChannel(const std::string& device, const std::string& file, const std::string& value) {
        fs::create_directories(root_ / device);
        std::ofstream(root_ / device / file) << value << "\n";
    }
    fs::path root_;
};

TEST_F(MotionTest, NoSensorsMeansUnavailableAndNothingStarts) {
    addChannel("iio:device0", "in_temp_raw", "20");
    MotionManager motion;
    EXPECT_FALSE(motion.isAccelerometerAvailable());
    motion.setAccelerometerUpdateInterval(std::chrono::seconds(1));
    motion.startAccelerometerUpdates();
    EXPECT_FALSE(motion.isAccelerometerActive());

    EXPECT_FALSE(Altimeter::isRelativeAltitudeAvailable());
    Altimeter altimeter;
    altimeter.startRelativeAltitudeUpdates(OperationQueue::main(), [](const AltitudeData*, const MotionError*) {});
    EXPECT_FALSE(altimeter.isActive());
}

TEST_F(MotionTest, SensorsInTheTreeAreFoundAndStart) {
    addChannel("iio:device0", "in_accel_x_raw", "12");
    addChannel("iio:device1", "in_pressure_input", "101.325");
    MotionManager motion;
    ASSERT_TRUE(motion.isAccelerometerAvailable());
    motion.setAccelerometerUpdateInterval(std::chrono::seconds(1));
    motion.startAccelerometerUpdates();
    EXPECT_TRUE(motion.isAccelerometerActive());

    ASSERT_TRUE(Altimeter::isRelativeAltitudeAvailable());
    Altimeter altimeter;
    std::optional<AltitudeData> received;
    altimeter.startRelativeAltitudeUpdates(OperationQueue::main(),
                                           [&received](const AltitudeData* data, const MotionError* error) {
                                               EXPECT_EQ(error, nullptr);
                                               if (data) received = *data;
                                           });
    EXPECT_TRUE(altimeter.isActive());
    // Delivered on the main loop, not during the call.
    EXPECT_FALSE(received);
    for (int i = 0; i < 10 && !received; ++i) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->pressurePascals, 101325);
    EXPECT_EQ(received->relativeAltitudeMillimetres, 0);
}

// Each operation runs once, on the main loop, not before its delay. Their order
// is not checked: after a slow loop turn several are due at once and GLib runs
// those in the order they were added.
TEST(OperationQueueTest, DelayedWorkRunsOnceOnTheMainLoopNotBeforeItsDelay) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const std::thread::id mainThread = std::this_thread::get_id();
    struct Run {
        int delay;
        milliseconds waited;
        std::thread::id thread;
    };
    std::vector<Run> runs;
    for (int delay : {80, 0, 30, -5}) {
        OperationQueue::main().addOperationAfter(milliseconds(delay), [&runs, delay, start] {
            runs.push_back({delay, duration_cast<milliseconds>(steady_clock::now() - start), std::this_thread::get_id()});
        });
    }
    // Added, not run: nothing happens before the loop turns.
    EXPECT_TRUE(runs.empty());
    while (runs.size() < 4 && steady_clock::now() - start < seconds(60)) g_main_context_iteration(nullptr, TRUE);
    // Nothing left to run twice: a repeat of any of them would be due before
    // this marker, which is armed after they all ran with the longest delay.
    bool marker = false;
    OperationQueue::main().addOperationAfter(milliseconds(81), [&marker] { marker = true; });
    while (!marker) g_main_context_iteration(nullptr, TRUE);

    ASSERT_EQ(runs.size(), 4u);
    std::vector<int> delays;
    for (const Run& run : runs) {
        SCOPED_TRACE("delay " + std::to_string(run.delay));
        delays.push_back(run.delay);
        EXPECT_GE(run.waited.count(), std::max(0, run.delay));
        EXPECT_EQ(run.thread, mainThread);
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, (std::vector<int>{-5, 0, 30, 80}));
}

TEST(LocationTest, KeepsItsDelegateWeakly) {
    LocationManager manager;
    auto delegate = std::make_shared<LocationManagerDelegate>();
    manager.setDelegate(delegate);
    EXPECT_EQ(manager.delegate(), delegate);
    delegate.reset();
    EXPECT_EQ(manager.delegate(), nullptr);
}

}  // namespace
}  // namespace platform
