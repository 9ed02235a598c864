#pragma once
// The acoustic editors' back end: the working copies of one loudspeaker's or
// subwoofer's settings, read back from the node or kept in a settings file
// (".eq1" subwoofer, ".eq2" two-way, ".eq3" three-way: the raw working copy).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum AcousticFileKind : int32_t { kAcousticSubwoofer = 1, kAcousticTwoWay = 2, kAcousticThreeWay = 3 };

// load true reads the file into the kind's working copy (only a file of
// exactly its size; values out of range are limited); false writes the
// working copy, replacing the file whole. False with the reason when the
// file could not be read or written: the working copy is then unchanged.
bool SaveLoadAcousticFile(bool load, int32_t kind, const std::string& path, std::string* error = nullptr);
// The same from bytes already read, and the working copy as a file image.
bool LoadAcousticImage(int32_t kind, std::span<const uint8_t> bytes);
std::vector<uint8_t> EncodeAcousticImage(int32_t kind);

// Read the selected node's own settings into its working copy (and its
// record's distance). False when any read failed; what did arrive is kept.
bool ReadLoudspeakerSettings();
bool ReadSubwooferSettings();
