// The app exactly as it starts, plus one line on standard output when its
// first frame has been painted, then it quits. The start-up benchmark times
// that line from outside, as it times the floor program's.

#include "app/app_delegate.h"

#include <cstdio>

namespace {

class FirstFrameProbe : public AppDelegate {
public:
    bool didFinishLaunching(platform::Application& application, const platform::LaunchOptions& options) override {
        const bool launched = AppDelegate::didFinishLaunching(application, options);
        window->afterNextFramePresented([] {
            std::puts("FIRST_FRAME");
            std::fflush(stdout);
            platform::Application::shared().terminate(0);
        });
        return launched;
    }
};

}  // namespace

int main(int argc, char** argv) {
    return platform::applicationMain(argc, argv, [] { return std::make_unique<FirstFrameProbe>(); });
}
