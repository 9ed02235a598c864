#pragma once
// Loudspeaker model rules: which models are supported, which belong to the
// new generation (sleep setting, extra gain), which three-way models have the
// vertical axis option, which are older, their latency and processing delay,
// and the unsupported models met on the network. Model names compare exactly.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A record's model field as it is stored, up to its first NUL.
template <typename Record>
std::string ModelOf(const Record& r) {
  return std::string(r.model, strnlen(r.model, sizeof r.model));
}

bool IsSupportedModel(std::string_view model);
bool IsNewGenerationModel(std::string_view model);
// Any three-way record whose model counts as new generation in a setup.
bool SetupHasNewGenerationModel();
// A three-way node whose model has the vertical axis option: no axis parameter.
bool LacksAxisTrim(uint8_t address);
bool SetupHasOldModel();
float GetModelLatency(uint8_t address);  // seconds
// A three-way model's latency, seconds, given the latency its node reports:
// the older models' is fixed, the new generation's is the reported one.
float ThreeWayModelLatency(std::string_view model, double reportedSeconds);
// How early an older two-way's sound leaves it, in seconds (a negative latency), else 0.
float TwoWayModelLatency(std::string_view model);
float GetModelDelay(uint8_t address);    // seconds
// A three-way model's processing delay, seconds, given the latency its node reports.
float ThreeWayModelDelay(std::string_view model, double reportedSeconds);
void AddUnsupportedModel(std::string_view model);
// The listed names, each followed by a blank; false when none is listed.
bool ListUnsupportedModels(std::string& text);
// 0 done, -1 a node failed or a record is offline, -2 done but older models are present.
int32_t SendExtraGain(uint8_t address, int32_t gainDb);
int32_t ReadExtraGain(uint8_t address, int32_t& gainDb);
void SetOptionalSensitivity(int32_t gainDb, bool& previewModified, bool& applyEnabled);
void GetExtraGain(int32_t& gainDb);
int32_t GetOptionalSensitivity();
