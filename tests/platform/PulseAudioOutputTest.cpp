#include "platform/audio/PulseAudioOutput.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// No sound server to reach: start() says so instead of hanging or spawning one, and a later start
// may try again.
TEST(PulseAudioOutputTest, WithoutASoundServerStartFailsPlainly) {
  ScopedEnvironment environment;
  environment.set("PULSE_SERVER", "unix:" + TestEnvironment::runtimeDir() + "/no-server-here");
  PulseAudioOutput output;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto started = output.start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.startsWith("Could not connect to the sound server"))
        << started.error().message.toStdString();
    EXPECT_FALSE(output.isRunning());
  }
}
