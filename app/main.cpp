#include "app/app_delegate.h"

int main(int argc, char** argv) {
    return platform::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
}
