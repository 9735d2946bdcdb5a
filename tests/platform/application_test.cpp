// SPDX-License-Identifier: Apache-2.0
// The entry point, run in a child process: arguments reach the program untouched,
// launching finishes once, and the exit status comes back.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

namespace {

// The status stays -1 if the program couldn't be started or was ended by a signal, which no real
// exit status can equal.
struct ProbeRun {
    std::string output;
    int status = -1;
};

ProbeRun runProbe(const std::vector<std::string>& arguments) {
    // The vector only borrows the strings of the caller, so they must live until the spawn
    // returns. The list begins with the program path and ends with a null pointer.
    std::vector<char*> argv{const_cast<char*>(PROBE_PATH)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* out = nullptr;
    int wait = 0;
    GError* error = nullptr;
    ProbeRun run;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &wait, &error)) {
        // A fatal assertion can't be used in a function that returns a value, so this records the
        // failure and returns the default run.
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    run.output = out ? out : "";
    g_free(out);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return run;
}

// The byte FF is never valid in UTF-8 and is expected back as EF BF BD, the replacement character.
TEST(ApplicationTest, OwnArgumentsPassThroughAndTheLastWindowEndsTheLoop) {
    const ProbeRun run = runProbe({"--tab", "studio", "--tab=x", "stray", "--scenario", "bad\xFF"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string expected = std::string("bundle=org.halvane.PocketCell\narg=") + PROBE_PATH +
                                 "\narg=--tab\narg=studio\narg=--tab=x\narg=stray\narg=--scenario\narg=bad\xEF\xBF\xBD\n"
                                 "loads=1\n";
    EXPECT_EQ(run.output, expected);
}

TEST(ApplicationTest, TerminateEndsWithItsStatusAndInstancesRunSideBySide) {
    // Two at once: a unique application would hand the second to the first.
    GPid first = 0;
    char* argv[] = {const_cast<char*>(PROBE_PATH), const_cast<char*>("--terminate"), nullptr};
    // Without the do-not-reap flag GLib would take care of the child itself, and waitpid below
    // could not collect its status.
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                              nullptr, &first, nullptr));
    const ProbeRun second = runProbe({"--terminate", "--help"});
    int status = 0;
    waitpid(first, &status, 0);
    g_spawn_close_pid(first);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
    EXPECT_EQ(second.status, 3) << second.output;
    // Finding --help among the printed arguments, followed by a normal load, shows that it wasn't
    // handled as an option on the way.
    EXPECT_NE(second.output.find("arg=--help\nloads=1\n"), std::string::npos) << second.output;
}

}  // namespace
