/*
 * Works out where the command-line tool keeps its files. The data folder is the user data folder,
 * created when missing, with the program folder as the fallback. The error log is named after the
 * product caption, which comes from the display name of the QS7 device type.
 * KeptUpdateSettingsFile names the settings file only when one exists.
 */
#include "cli/DataFolder.h"

#include <filesystem>
#include <system_error>

#include "app/AppState.h"
#include "cli/Platform.h"
#include "device/DeviceTypes.h"
#include "firmware/BuiltinImage.h"

namespace korrcli {

namespace fs = std::filesystem;

int ProductType() {
    return korr::kDeviceTypeQS7;
}

namespace {

std::string LogName() {
    return ProductCaption() + ".errors.txt";
}

}  // namespace

std::string DataFolder() {
    const fs::path folder = UserDataFolder();
    // No user data folder, or one that cannot be created, falls back to the program folder.
    if (folder.empty()) return ProgramFolder().string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return ProgramFolder().string();
    return folder.string();
}

std::string ProductCaption() {
    return std::string(korr::DeviceTypeInfo(ProductType()).displayName) + " Firmware Updater";
}

std::string ErrorLogPath() {
    return (fs::path(DataFolder()) / LogName()).string();
}

std::string KeptUpdateSettingsFile() {
    korr::AppSetup setup;
    setup.dataFolder = DataFolder();
    setup.productType = ProductType();
    const std::string path = korr::SettingsFilePath(korr::InitialState(setup));
    std::error_code ec;
    // Empty means no settings file is kept.
    return fs::is_regular_file(path, ec) ? path : "";
}

// Creates no folder, so showing help never makes one; it can differ from ErrorLogPath when
// creating the user folder fails.
std::string ErrorLogPathForHelp() {
    const fs::path folder = UserDataFolder();
    return ((folder.empty() ? ProgramFolder() : folder) / LogName()).string();
}

}  // namespace korrcli
