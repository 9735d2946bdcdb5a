#include "app/launch_arguments.h"

LaunchArguments scanLaunchArguments(const std::vector<std::string>& arguments, LaunchArguments result) {
    std::size_t i = 1;
    while (i < arguments.size()) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (hasValue && argument == "--tab") {
            result.tab = arguments[i + 1];
        } else if (hasValue && argument == "--scenario") {
            result.scenario = arguments[i + 1];
        } else if (hasValue && argument == "--tour") {
            result.tour = arguments[i + 1];
        } else if (hasValue && argument == "--snapshot") {
            result.snapshotPath = arguments[i + 1];
        } else {
            ++i;
            continue;
        }
        i += 2;
    }
    return result;
}
