// The Linux side of the port list: udev's source, and the nodes a find-all tries.
#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "serial/SysfsPortSource.h"
#include "serial/UdevPortSource.h"

namespace korr {

namespace {

constexpr int kFixedUarts = 16;  // ttyS0 to ttyS15, whether or not a node exists

constexpr const char* kHotplugPrefixes[] = {"ttyUSB", "ttyACM"};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "ttyUSB" followed by digits and nothing else.
bool IsHotplugNode(const char* name) {
    for (const char* prefix : kHotplugPrefixes) {
        size_t n = std::strlen(prefix);
        if (std::strncmp(name, prefix, n) != 0 || name[n] == '\0') continue;
        const char* p = name + n;
        while (IsDigit(*p)) ++p;
        if (*p == '\0') return true;
    }
    return false;
}

}  // namespace

void SystemProbeNames(const char* devDir, std::vector<std::string>& out) {
    std::vector<std::string> names;
    for (int n = 0; n < kFixedUarts; ++n) names.push_back("ttyS" + std::to_string(n));
    if (DIR* dir = ::opendir(devDir)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (IsHotplugNode(entry->d_name)) names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ComparePortNames(a.c_str(), b.c_str()) < 0;
    });
    out.insert(out.end(), names.begin(), names.end());
}

std::unique_ptr<PortSource> MakeSystemPortSource() {
    return std::make_unique<UdevPortSource>();
}

}  // namespace korr
