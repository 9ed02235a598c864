#include "shell/data_folders.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/ini_file.h"
#include "engine/measurement_files.h"
#include "engine/measurement_signal.h"
#include "engine/measurement_tools.h"
#include "engine/setup_file.h"

#ifndef QEL_INSTALL_DATA_DIR
#define QEL_INSTALL_DATA_DIR "/usr/share/qel"
#endif

namespace fs = std::filesystem;

namespace {

constexpr char kMeasurementFolder[] = "DSP Frequency Response Measurement";
constexpr const char* kImages[] = {"filterlog.bmp", "Sublog.bmp", "logx.bmp"};

// "Cannot create <the whole folder> directory." and the system's reason on a
// second line: the user has to see which folder and why.
std::string CannotCreate(const std::string& folder, const std::string& reason) {
  return "Cannot create " + folder + " directory." + (reason.empty() ? std::string() : "\n" + reason);
}

// Creates the folder when missing; anything else at the path, or a failure,
// throws. The maker folder is named with its trailing '/'.
void CreateFolder(const fs::path& folder, bool trailingSlash = false) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  std::error_code made;
  fs::create_directory(folder, made);
  if (fs::is_directory(folder, ec)) return;
  if (!made) made = std::make_error_code(std::errc::not_a_directory);
  throw std::runtime_error(CannotCreate(folder.generic_string() + (trailingSlash ? "/" : ""), made.message()));
}

// A failed copy leaves the user's file as it was; the program runs without it.
void CopyQuietly(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

struct ToolFile {
  std::string source;
  std::string target;
};

// The tool files in copy order: per tool its control file, program and
// sources, of which the install ships a subset (the stand-in tools).
std::vector<ToolFile> ShippedToolFiles(const fs::path& shipped) {
  std::vector<ToolFile> files;
  for (const MeasurementTool tool : kMeasurementTools) {
    const std::string t(MeasurementToolName(tool));
    const ToolFile candidates[] = {{t + ".ctf", t + ".ctf"},
                                   {t, t},
                                   {t + "_main.c", t + "_main.c"},
                                   {t + "_mcc_component_data.c", t + "_component_data.c"}};
    for (const ToolFile& f : candidates) {
      std::error_code ec;
      if (fs::is_regular_file(shipped / f.source, ec)) files.push_back(f);
    }
  }
  return files;
}

void WriteRevision(const fs::path& root) {
  IniFile version((root / "version.ini").string());
  version.WriteString("Data", "REVISION", kDataRevision);
  version.Save();
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string text = home ? home : "";
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string InstallDataFolderFor(const std::string& programFolder) {
  const char* overridden = std::getenv("QEL_DATA_DIR");
  if (overridden && *overridden) return overridden;
  if (!programFolder.empty()) {
    std::error_code ec;
    const fs::path beside = fs::path(programFolder) / ".." / "share" / "qel";
    if (fs::is_directory(beside, ec)) return fs::weakly_canonical(beside, ec).string();
  }
  return QEL_INSTALL_DATA_DIR;
}

std::string InstallDataFolder() {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return InstallDataFolderFor(ec ? std::string() : program.parent_path().string());
}

UserDataFolders PrepareUserDataFolder(const std::string& home, const std::string& installData) {
  const fs::path source(installData);
  if (home.empty()) throw std::runtime_error(CannotCreate("$HOME/Korvena/", "HOME is not set"));
  const fs::path maker = fs::path(home) / "Korvena";
  CreateFolder(maker, true);

  UserDataFolders folders;
  const fs::path root = maker / "Ambrevalint Virelan";
  folders.root = root.generic_string();
  std::error_code ec;
  if (fs::is_directory(root, ec)) {
    IniFile version((root / "version.ini").string());
    if (version.ReadString("Data", "REVISION", "1.0.0") != kDataRevision) {
      folders.upgraded = true;
      WriteRevision(root);
    }
  } else {
    CreateFolder(root);
    CopyQuietly(source / "Manual.pdf", root / "Manual.pdf");
    // Written at once, or the next start would count as an upgrade.
    WriteRevision(root);
  }

  const fs::path system = root / "System";
  if (!fs::is_directory(system, ec)) {
    CreateFolder(system);
    CopyQuietly(source / "System" / "profile.ini", system / "profile.ini");
  }
  if (!fs::exists(system / "profile.ini", ec) || folders.upgraded) {
    CopyQuietly(source / "System" / "profile.ini", system / "profile.ini");
  }

  CreateFolder(root / "Setup Files");

  const fs::path images = root / "Images";
  if (!fs::is_directory(images, ec)) {
    CreateFolder(images);
    for (const char* image : kImages) CopyQuietly(source / "Images" / image, images / image);
  }

  const fs::path measurement = root / kMeasurementFolder;
  folders.measurement = measurement.generic_string();
  const fs::path shippedTools = source / kMeasurementFolder;
  for (const MeasurementTool tool : kRequiredMeasurementTools) {
    const std::string program(MeasurementToolName(tool));
    if (fs::is_regular_file(shippedTools / program, ec) && !fs::exists(measurement / program, ec)) {
      folders.upgraded = true;
    }
  }
  // Created before anything is copied into it.
  const bool created = !fs::is_directory(measurement, ec);
  CreateFolder(measurement);
  if (folders.upgraded) {
    for (const char* runtime : {"merovantus_mcr", "vimbra_mcr", "pavrel_mcr"}) fs::remove_all(measurement / runtime, ec);
    fs::remove(measurement / kLoopbackFile, ec);
  }
  if (folders.upgraded || created) {
    for (const ToolFile& f : ShippedToolFiles(shippedTools)) CopyQuietly(shippedTools / f.source, measurement / f.target);
  }
  // The tools measure against the signal this file describes: without it they stop.
  if (folders.upgraded || created || !fs::exists(measurement / kMeasurementSignalFileName, ec))
    CopyQuietly(shippedTools / kMeasurementSignalFileName, measurement / kMeasurementSignalFileName);

  CreateFolder(measurement / "Microphones");
  // The flat default correction: without it the microphone serial "0" names
  // no file and the input calibration cannot start.
  const fs::path correction = fs::path("Microphones") / "KorvenaVesmi000000.txt";
  if (folders.upgraded || created || !fs::exists(measurement / correction, ec)) {
    CopyQuietly(shippedTools / correction, measurement / correction);
  }

  SetDataFolder(folders.root + "/");
  SetSystemFolder(folders.root + "/System/");
  SetSetupFilesFolder(folders.root + "/Setup Files/");
  return folders;
}
