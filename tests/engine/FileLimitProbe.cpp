// Lowers its own open-file limits to the given soft and hard values, raises them the way the app
// does at start-up, and prints the resulting soft and hard limit.
#include "engine/SystemTuning.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc == 3) {
        struct rlimit lowered {};
        lowered.rlim_cur = std::strtoull(argv[1], nullptr, 10);
        lowered.rlim_max = std::strtoull(argv[2], nullptr, 10);
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return 2;
    }
    SystemTuning::raiseOpenFileLimit();
    SystemTuning::raiseOpenFileLimit(); // a second call changes nothing
    struct rlimit now {};
    getrlimit(RLIMIT_NOFILE, &now);
    std::printf("%llu %llu\n", static_cast<unsigned long long>(now.rlim_cur), static_cast<unsigned long long>(now.rlim_max));
    return 0;
}
