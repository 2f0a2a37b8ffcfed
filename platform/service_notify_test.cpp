/*
 * Checks the notifier against a real datagram socket: a listener is bound first, the notifier
 * sends to its address, and Drain then shows which datagrams arrived and in what order. Other
 * cases give it unusable addresses, a path without a listener, or settings placed in the
 * environment for one pass of a loop.
 */
#include "platform/service_notify.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/datagram_listener.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;
using Datagrams = std::vector<std::string>;

namespace {

// Sets or clears one environment variable for the life of the object.
class ScopedEnv {
  public:
    // The old value is copied into a string because setenv or unsetenv may invalidate the pointer
    // from getenv. The name is kept as a bare pointer and must outlive the object; a null value
    // clears the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // had_ tells a variable that was set but empty from one that was missing, so each is restored
    // as it was.
    ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace

TEST(ServiceNotifierTest, SpeaksEachStateToAPathAndToAnAbstractSocket) {
    TempDir dir;
    // An abstract name lies outside the temporary folder, so the pid keeps test processes running
    // side by side from meeting on it.
    const std::string abstractName = "@zal-notify-test-" + std::to_string(getpid());
    for (const std::string& address : {dir.file("notify"), abstractName}) {
        SCOPED_TRACE(address);
        DatagramListener listener(address);
        ServiceNotifier notifier(address, 15s);
        ASSERT_TRUE(notifier.Enabled());
        // The constructor keeps the interval as given; only FromEnvironment halves a timeout.
        EXPECT_EQ(notifier.WatchdogInterval(), 15s);
        EXPECT_TRUE(notifier.Ready());
        EXPECT_TRUE(notifier.Status("idle since 05:00"));
        EXPECT_TRUE(notifier.WatchdogAlive());
        EXPECT_TRUE(notifier.Stopping());
        EXPECT_EQ(listener.Drain(),
                  (Datagrams{"READY=1", "STATUS=idle since 05:00", "WATCHDOG=1", "STOPPING=1"}));
    }
}

TEST(ServiceNotifierTest, AStatusIsOneLineAndIsNotRepeated) {
    TempDir dir;
    DatagramListener listener(dir.file("notify"));
    ServiceNotifier notifier(listener.address(), 0us);
    // A file name with a line break must not add READY=1 or anything else of its own.
    EXPECT_TRUE(notifier.Status("running evil\nREADY=1\r.ZAL"));
    EXPECT_FALSE(notifier.Status("running evil\nREADY=1\r.ZAL"));
    EXPECT_TRUE(notifier.Status("idle"));
    // Only the last status is remembered, so the first text is sent again once "idle" has come
    // between.
    EXPECT_TRUE(notifier.Status("running evil\nREADY=1\r.ZAL"));
    EXPECT_EQ(listener.Drain(), (Datagrams{"STATUS=running evil READY=1 .ZAL", "STATUS=idle",
                                           "STATUS=running evil READY=1 .ZAL"}));
}

TEST(ServiceNotifierTest, WithoutAWatchdogNoKeepAliveIsSent) {
    TempDir dir;
    DatagramListener listener(dir.file("notify"));
    ServiceNotifier notifier(listener.address(), 0us);
    EXPECT_FALSE(notifier.WatchdogAlive());
    EXPECT_TRUE(listener.Drain().empty());
}

TEST(ServiceNotifierTest, OutsideAServiceManagerNothingIsSent) {
    // In turn: too short, no leading '/' or '@', an '@' without a name, and another transport.
    for (const char* address : {"", "relative/notify", "@", "vsock:2:1234"}) {
        SCOPED_TRACE(address);
        ServiceNotifier notifier(address, 10s);
        EXPECT_FALSE(notifier.Enabled());
        // The 10 s passed in are dropped, because the interval is stored only once a socket is
        // open.
        EXPECT_EQ(notifier.WatchdogInterval(), 0us);
        EXPECT_FALSE(notifier.Ready());
        EXPECT_FALSE(notifier.Status("idle"));
        EXPECT_FALSE(notifier.WatchdogAlive());
    }
}

TEST(ServiceNotifierTest, AManagerThatIsGoneCostsNothingButAFalse) {
    TempDir dir;
    ServiceNotifier notifier(dir.file("nobody-listens"), 0us);
    // Opening the socket does not contact the address, so the missing listener shows only when
    // Ready sends.
    EXPECT_TRUE(notifier.Enabled());
    EXPECT_FALSE(notifier.Ready());
}

TEST(ServiceNotifierTest, ReadsTheManagersSettingsFromTheEnvironment) {
    TempDir dir;
    DatagramListener listener(dir.file("notify"));
    const std::string ownPid = std::to_string(getpid());
    struct Case {
        const char* usec;
        const char* pid;
        std::chrono::microseconds interval;
    };
    // 30000000 microseconds halve to 15 s when the pid is missing or our own. Pid 1 counts as
    // another process, so the test must not itself run as process 1. Zero, a sign, a unit suffix
    // and a missing value all leave the watchdog off.
    for (const Case& c :
         {Case{"30000000", nullptr, 15s}, Case{"30000000", ownPid.c_str(), 15s},
          Case{"30000000", "1", 0us}, Case{"0", nullptr, 0us}, Case{"-5", nullptr, 0us},
          Case{"30s", nullptr, 0us}, Case{nullptr, nullptr, 0us}}) {
        SCOPED_TRACE(c.usec ? c.usec : "(none)");
        ScopedEnv socket("NOTIFY_SOCKET", listener.address().c_str());
        ScopedEnv usec("WATCHDOG_USEC", c.usec);
        ScopedEnv pid("WATCHDOG_PID", c.pid);
        ServiceNotifier notifier = ServiceNotifier::FromEnvironment();
        EXPECT_EQ(notifier.WatchdogInterval(), c.interval);
        EXPECT_TRUE(notifier.Ready());
    }
    // One READY=1 for each of the seven cases: a rejected watchdog setting does not stop the other
    // notifications.
    EXPECT_EQ(listener.Drain().size(), 7u);
    ScopedEnv none("NOTIFY_SOCKET", nullptr);
    EXPECT_FALSE(ServiceNotifier::FromEnvironment().Enabled());
}
