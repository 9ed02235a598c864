#pragma once
// The names of the files in the measurement folder that the calibration
// window and the measurement programs hand each other. Header only and plain
// C++, so that the programs take the same names without linking anything of
// the window.

#include <string>
#include <string_view>

// The folder under the user's data folder the calibration and the tools work in.
inline constexpr char kMeasurementFolderName[] = "DSP Frequency Response Measurement";

// The measurement list the optimiser reads, one line per recording.
inline constexpr char kMeasurementListFile[] = "vimbra.txt";
// The pair tools' lists, copied from the measurement list by the pair dialogs.
inline constexpr char kStereoPairListFile[] = "pavrel.txt";
inline constexpr char kCancelPairListFile[] = "hollimard.txt";
// The keys of the primary pass, one a line: the result files to keep.
inline constexpr char kNodeListFile[] = "plot_nodes.txt";
// "<key> <kind>" per node of the primary pass (calibration/measurement_list.h).
inline constexpr char kNodeKindsFileName[] = "node_kinds.txt";

// The input calibration: the recording of the interface's pulse, what the
// loopback tool makes of it, and the level and gain the window found.
inline constexpr char kSyncRecordingFile[] = "sync.wav";
inline constexpr char kLoopbackMatFile[] = "_SystemLoopback.mat";
inline constexpr char kSoundCardTableFile[] = "soundcardLF.txt";
inline constexpr char kLoopbackFile[] = "Loopback.txt";
inline constexpr char kLastMicrophoneFile[] = "Last_Mic.txt";

// A tool's outcome: "done.txt" written last on success, "error.txt" with its
// word and reason on failure; the window clears both before each start.
inline constexpr char kToolDoneFile[] = "done.txt";
inline constexpr char kToolDone2File[] = "done2.txt";
inline constexpr char kToolErrorFile[] = "error.txt";
// The optimiser's progress: the key in progress, then its graph rows.
inline constexpr char kProgressFile[] = "balivor.txt";

// A node's files beside its recording "<key>.wav": the optimiser's result
// "<key>.txt" (engine/result_files.h), the live graph, the
// third-octave and fine response graphs and the analysis text.
inline constexpr char kResultFileExtension[] = ".txt";
inline constexpr char kNodeGraphExtension[] = ".tt";
inline constexpr char kThirdOctaveExtension[] = ".gra";
inline constexpr char kFineResponseExtension[] = ".grr";
inline constexpr char kAnalysisExtension[] = ".gtd";
inline constexpr char kRecordingExtension[] = ".wav";

// The levels file the import writes: "<setup>_balivor_levels.txt".
inline constexpr char kLevelsFileSuffix[] = "_balivor_levels.txt";

// The microphone corrections: "Microphones/KorvenaVesmi<serial>.txt", the
// serial as the list writes it ("000000" for the default microphone).
inline constexpr char kMicrophonesFolder[] = "Microphones";
inline std::string MicrophoneCorrectionFile(std::string_view serial) {
  return "KorvenaVesmi" + std::string(serial) + ".txt";
}
