// Stand-in for the system's "xattr" as Quillfern uses it:
//
//   xattr -d [-r] [-s] NAME FILE...
//
// deletes the extended attribute NAME from each FILE; -r walks folders (never into a linked
// folder), -s acts on a symbolic link itself instead of what it points to. Flags may be combined
// ("-drs"). A NAME without a namespace, such as "com.apple.quarantine", lives in this system's
// "user." namespace ("user.com.apple.quarantine").
//
// An item that does not carry the attribute is passed over quietly while walking; named directly
// it is an error, as are files that do not exist and attributes that cannot be removed. The exit
// status is 0 when every item was handled, 1 otherwise, and 2 for a usage error.

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    bool recursive = false;
    bool onLinks = false;
    std::string name;
};

int usage()
{
    std::cerr << "usage: xattr -d [-rs] attr_name file ...\n";
    return 2;
}

std::string systemName(const std::string& name)
{
    for (const char* space : {"user.", "trusted.", "security.", "system."}) {
        if (name.rfind(space, 0) == 0)
            return name;
    }
    return "user." + name;
}

// Links, devices and pipes cannot carry "user." attributes here, and some file systems carry none:
// for those, "nothing to remove" is the truthful answer.
bool cannotCarry(const fs::path& item, const Options& options, int error)
{
    if (error == ENOTSUP)
        return true;
    if (error != EPERM)
        return false;
    struct stat info {
    };
    const int found = options.onLinks ? lstat(item.c_str(), &info) : stat(item.c_str(), &info);
    return found == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool removeFrom(const fs::path& item, const Options& options, bool named)
{
    const int result = options.onLinks ? lremovexattr(item.c_str(), options.name.c_str())
                                       : removexattr(item.c_str(), options.name.c_str());
    if (result == 0)
        return true;
    const int error = errno;
    if (error == ENODATA || cannotCarry(item, options, error)) {
        if (!named || options.recursive)
            return true;
        std::cerr << "xattr: " << item.native() << ": No such xattr: " << options.name << "\n";
        return false;
    }
    std::cerr << "xattr: " << item.native() << ": " << std::strerror(error) << "\n";
    return false;
}

bool handle(const fs::path& item, const Options& options, bool named)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(item, ec);
    if (ec || !fs::exists(status)) {
        std::cerr << "xattr: No such file: " << item.native() << "\n";
        return false;
    }
    bool ok = removeFrom(item, options, named);
    if (options.recursive && fs::is_directory(status)) {
        fs::directory_iterator listing(item, ec);
        if (ec) {
            std::cerr << "xattr: " << item.native() << ": " << ec.message() << "\n";
            return false;
        }
        std::vector<fs::path> children;
        for (const fs::directory_iterator end; listing != end; listing.increment(ec)) {
            if (ec)
                break;
            children.push_back(listing->path());
        }
        if (ec) {
            std::cerr << "xattr: " << item.native() << ": " << ec.message() << "\n";
            ok = false;
        }
        for (const fs::path& child : children)
            ok = handle(child, options, false) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool remove = false;
    int index = 1;
    for (; index < argc && argv[index][0] == '-' && argv[index][1] != '\0'; ++index) {
        for (const char* flag = argv[index] + 1; *flag; ++flag) {
            switch (*flag) {
            case 'd':
                remove = true;
                break;
            case 'r':
                options.recursive = true;
                break;
            case 's':
                options.onLinks = true;
                break;
            default:
                std::cerr << "xattr: unsupported option -" << *flag << "\n";
                return usage();
            }
        }
    }
    if (!remove || argc - index < 2)
        return usage();
    options.name = systemName(argv[index++]);

    bool ok = true;
    for (; index < argc; ++index)
        ok = handle(fs::path(argv[index]), options, true) && ok;
    return ok ? 0 : 1;
}
