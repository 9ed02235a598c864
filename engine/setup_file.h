#pragma once
// Persistence of a System Setup: the ".qel" file (the setup block followed by
// the two-way, three-way and subwoofer records), the recent-files list
// ("res.bin"), the finished-wizard mark ("w.bin"), the folders every engine
// file name is formed from, the demo setup, and emptying the model.
//
// A load reads a whole, structurally sound file or changes nothing; a save
// replaces the file whole or leaves it untouched.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The largest file a setup can be: the block and 123 subwoofer records.
constexpr size_t kMaxSetupFileBytes = 4096 + 123 * 680;
constexpr int kMaxSetupRecords = 123;
constexpr size_t kRecentEntryBytes = 255;
constexpr size_t kRecentFileBytes = 5 * kRecentEntryBytes + 5;
inline constexpr char kSetupMagic[] = "QEL_1001";

// --- folders and the current setup -------------------------------------------
// Folders end in '/'; file names are appended to them.
void SetDataFolder(std::string_view path);
std::string GetDataFolder();
void SetSystemFolder(std::string_view path);
std::string GetSystemFolder();
void SetSetupFilesFolder(std::string_view path);
std::string GetSetupFilesFolder();
// Stores the path made absolute (the working folder changes while measuring);
// a load that fails goes back to the path current before this call.
void SetSetupFilePath(std::string_view path);
// The current setup's name without folder and extension when its extension is
// ".qel" in any case; "" otherwise.
std::string GetSetupFileBaseName();
// A regular file that begins with the setup magic.
bool IsSetupFile(const std::string& path);

// --- loading and saving -----------------------------------------------------------
enum class SetupLoadError {
  None,
  CannotRead,       // missing, unreadable, not a regular file, or too large
  BadMagic,
  BadCounts,        // a count outside 0..123, or more than 123 records in all
  SizeMismatch,     // the file is not exactly the size its counts give
  BadGroupCount,
  BadCableCount,
  BadChannelOrder,
  BadRecordCable,
  BadVolumeLevel,
};
// A short English reason for messages.
const char* DescribeSetupLoadError(SetupLoadError error);

// Reads the current setup file into the model. On failure the model, the
// modified flag and the path stay as they were before SetSetupFilePath.
bool LoadSetupFile(bool reset, SetupLoadError* reason = nullptr);
// The same from bytes already read (the path is not touched).
SetupLoadError LoadSetupImage(std::span<const uint8_t> bytes, bool reset);
// The model as a setup file image.
std::vector<uint8_t> EncodeSetupImage();
// Writes the setup to path (magic, byte-order marker, reference level and a
// legacy password hashed in the saved image). Only when the file is in
// place: path becomes current, the recent list is pushed, the modified flag
// clears and the saved flag sets. On failure nothing changes.
bool SaveSetupFile(const std::string& path, std::string* error = nullptr);

void RebuildNodeTable();
bool CheckNodeIdsPresent(bool everyRecord, int32_t key);

// --- recent files and the wizard mark ------------------------------------------------
bool LoadOrSaveRecentFiles(bool read);
void PushRecentFile();
std::string GetRecentFile(int n);
void RemoveRecentFile(int n);
void MarkWizardCompleted();
bool IsWizardCompleted();

// --- another setup's header ---------------------------------------------------------
// Its password flag, and its password field in password; false and nothing
// copied when the file cannot be read.
bool ReadSetupHeader(std::string& password, const std::string& path);

// --- emptying the model, new setups, demo ---------------------------------------------
void ClearSetupModel(bool keepNetwork);
void ResetForNewSetup();
// Clears what one session on the network held (a playing tone, online counts,
// node slots, Dim, the active group) for a load or a new setup.
void ResetSessionState();
void ResetVolumeDefaults();
void ResetVolumeDefaultsForNewSetup();
bool IsSetupSaved();
bool IsSetupModified();
void StartDemo(int32_t twoWay, int32_t threeWay, int32_t subwoofers);
void BuildDemoDevices();
