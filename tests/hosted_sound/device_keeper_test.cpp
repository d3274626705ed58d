// The keeper of the sound engine's device on the scripted device: each
// life a device can have, as the states it passes through. The times are
// the test's own; the keeper reads no clock.
#include "platform/hosted_sound/device_keeper.h"

#include <gtest/gtest.h>

#include "scripted_device.h"

namespace {

namespace sound = platform::hosted_sound;
using sound::DeviceKeeper;
using sound::DeviceState;

constexpr int64_t kMs = 1000000;

// Runs an open as the engine's opener does and hands its answer to the keeper.
void openAndAnswer(DeviceKeeper& keeper, int64_t now) {
    ASSERT_TRUE(keeper.openDue(now));
    keeper.opening(now);
    EXPECT_EQ(keeper.state(), DeviceState::Opening);
    EXPECT_FALSE(keeper.openDue(now + 10 * sound::kReopenNs)) << "one open at a time";
    sound::Stream stream = nullptr;
    sound::DeviceFormat format;
    if (keeper.device().open(sound::DeviceRequest{}, &stream, &format) == 0) {
        keeper.found(stream, format);
    } else {
        keeper.openFailed();
    }
}

TEST(DeviceKeeper, AServerThatIsThereFromTheStartIsOpenAndOnlyLosingItClosesIt) {
    ScriptedDevice scripted;
    DeviceKeeper keeper(scripted.device());
    EXPECT_EQ(keeper.state(), DeviceState::Absent);
    openAndAnswer(keeper, 0);
    EXPECT_EQ(keeper.state(), DeviceState::Open);
    EXPECT_NE(keeper.stream(), nullptr);
    EXPECT_EQ(keeper.format().rate, ScriptedDevice::kRate);
    EXPECT_FALSE(keeper.waitsToOpen());
    EXPECT_TRUE(scripted.streamOpen());

    keeper.lose(true, 100 * kMs);
    EXPECT_EQ(keeper.state(), DeviceState::Lost);
    EXPECT_EQ(keeper.stream(), nullptr);
    EXPECT_FALSE(scripted.streamOpen()) << "a lost stream is closed";
    keeper.release();
    EXPECT_EQ(scripted.opens(), 1u);
}

TEST(DeviceKeeper, AServerThatDiesIsLookedForAgainUntilItComesBack) {
    ScriptedDevice scripted;
    DeviceKeeper keeper(scripted.device());
    openAndAnswer(keeper, 0);
    scripted.die();
    const int64_t lostAt = 1000 * kMs;
    keeper.lose(true, lostAt);
    EXPECT_FALSE(keeper.openDue(lostAt + sound::kReopenNs - 1));

    // An open that fails while the server is gone leaves the device lost,
    // not absent: found again, it is a device that comes back.
    openAndAnswer(keeper, lostAt + sound::kReopenNs);
    EXPECT_EQ(keeper.state(), DeviceState::Lost);
    EXPECT_FALSE(keeper.openDue(lostAt + 2 * sound::kReopenNs - 1)) << "looked for once a reopen period";

    scripted.comeBack();
    ASSERT_TRUE(keeper.openDue(lostAt + 2 * sound::kReopenNs));
    keeper.opening(lostAt + 2 * sound::kReopenNs);
    sound::Stream stream = nullptr;
    sound::DeviceFormat format;
    ASSERT_EQ(keeper.device().open(sound::DeviceRequest{}, &stream, &format), 0);
    EXPECT_TRUE(keeper.found(stream, format)) << "found again";
    EXPECT_EQ(keeper.state(), DeviceState::Open);
    keeper.release();
    EXPECT_FALSE(scripted.streamOpen());
}

TEST(DeviceKeeper, ANeverFoundDeviceStaysAbsentAndNoDeviceIsNeverOpened) {
    ScriptedDevice scripted;
    scripted.die();
    DeviceKeeper keeper(scripted.device());
    openAndAnswer(keeper, 0);
    EXPECT_EQ(keeper.state(), DeviceState::Absent);
    keeper.deferOpen(0);  // the run ended before the next look
    EXPECT_FALSE(keeper.openDue(sound::kReopenNs - 1));
    EXPECT_TRUE(keeper.openDue(sound::kReopenNs));
    scripted.comeBack();
    openAndAnswer(keeper, sound::kReopenNs);
    EXPECT_EQ(keeper.state(), DeviceState::Open);
    keeper.release();

    DeviceKeeper none(sound::noDevice());
    EXPECT_FALSE(none.waitsToOpen());
    EXPECT_FALSE(none.openDue(1000 * sound::kReopenNs));
    none.release();
    EXPECT_EQ(none.state(), DeviceState::Absent);
}

TEST(DeviceKeeper, AStalledStreamIsLetGoAndLookedForAgain) {
    ScriptedDevice scripted;
    DeviceKeeper keeper(scripted.device());
    openAndAnswer(keeper, 0);
    scripted.stall();
    keeper.lose(false, 2000 * kMs);
    EXPECT_EQ(keeper.state(), DeviceState::Lost);
    EXPECT_FALSE(scripted.streamOpen());
    EXPECT_TRUE(keeper.openDue(2000 * kMs + sound::kReopenNs));
}

}  // namespace
