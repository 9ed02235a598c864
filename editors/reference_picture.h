#pragma once
// A response graph's reference picture: the grid from the user's picture in
// the Images folder (the painter's grid when that file is absent,
// unreadable or not the plot's size), with the stored settings' curve drawn
// on it in blue. It is rebuilt while an editor loads its settings (opening,
// Apply), kept in memory as the background of every later redraw, and copied
// to the Images folder for the user. The loudspeaker graph uses
// "filterlog.bmp" and "filterlog_t.bmp", the subwoofer graph "Sublog.bmp"
// and "Sublogt.bmp", its curve red above the crossover.

#include <QColor>
#include <QImage>
#include <climits>
#include <span>
#include <string>

#include "editors/graph_painters.h"
#include "editors/response_graph.h"

inline constexpr char kGridPictureFile[] = "Images/filterlog.bmp";
inline constexpr char kReferencePictureFile[] = "Images/filterlog_t.bmp";
inline constexpr char kSubwooferGridPictureFile[] = "Images/Sublog.bmp";
inline constexpr char kSubwooferReferencePictureFile[] = "Images/Sublogt.bmp";

// What one graph's pictures are made of: its plot, its two files under the
// data folder, and which bins of a response its curves show.
struct GraphPictures {
  GraphLayout layout;
  const char* gridFile;
  const char* referenceFile;
  double hzPerBin;
  int firstBin;
  int endBin;  // one past the last bin drawn
  QColor switchedColour;  // the curve's colour from its switch bin on
};

inline constexpr GraphPictures kLoudspeakerPictures{
    kLoudspeakerGraph, kGridPictureFile, kReferencePictureFile, kHzPerBin, kFirstCurveBin, INT_MAX, {}};
inline constexpr GraphPictures kSubwooferPictures{kSubwooferGraph,
                                                  kSubwooferGridPictureFile,
                                                  kSubwooferReferencePictureFile,
                                                  kSubwooferHzPerBin,
                                                  kSubwooferFirstCurveBin,
                                                  kSubwooferCurveEnd,
                                                  kAboveCrossoverCurve};

// The grid a reference is drawn on: the picture at path when it is a
// readable bitmap of exactly the plot's size, else the painter's grid.
QImage LoadGridPicture(const GraphLayout& g, const std::string& path);

// A response curve (linear magnitudes, entry j is bin j) as the graph shows
// it: its bins only, in colour, in the graph's switched colour from
// switchBin on.
void PaintGraphCurve(QPainter& painter, const GraphPictures& pictures, std::span<const double> magnitudes,
                     const QColor& colour, int switchBin = INT_MAX);

class ReferencePicture {
 public:
  explicit ReferencePicture(const GraphPictures& pictures = kLoudspeakerPictures);

  // Loads the grid from dataFolder (ending in '/') + the graph's grid file,
  // draws the stored curve on it in blue (switched from switchBin on), keeps
  // the result and writes it to dataFolder + the graph's reference file
  // atomically. The picture is kept whatever the write does: false, with the
  // reason and path in error, when it failed (the old file is left whole).
  bool Rebuild(const std::string& dataFolder, std::span<const double> storedCurve, std::string* error = nullptr,
               int switchBin = INT_MAX);

  // A copy of the kept picture for the working copy's curve to be drawn on;
  // the painter's grid until the first Rebuild.
  QImage Background() const { return kept_.copy(); }
  // That copy with the working copy's curve on it in green, switched from
  // switchBin on: the plot of every redraw but those that rebuild.
  QImage WithWorkingCurve(std::span<const double> workingCurve, int switchBin = INT_MAX) const;

 private:
  GraphPictures pictures_;
  QImage kept_;
};
